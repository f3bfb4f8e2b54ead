/*
 * Cuts a script into statements with a character scanner, then executes them in order on the given
 * connection. The scanner carries the open quote, the unfinished statement and the current
 * delimiter from line to line, so a statement may span many lines. Splitting finishes before the
 * first statement is sent. DELIMITER lines are consumed here because the server does not know that
 * client command.
 */
#include "script_runner.h"

#include "app_error.h"
#include "sql_util.h"

#include <QSqlError>
#include <QSqlQuery>

namespace script_runner {
namespace {

bool isCommentLine(const QString &line)
{
    return line.trimmed().startsWith(QLatin1String("--"));
}

// "DELIMITER x" as a client command; only recognised between statements.
bool delimiterCommand(const QString &line, QString *delimiter)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1String("DELIMITER"), Qt::CaseInsensitive))
        return false;
    // 9 is the length of "DELIMITER"; the blank required after it keeps a longer word from
    // matching.
    const QString rest = t.mid(9);
    if (rest.isEmpty() || !rest.at(0).isSpace())
        return false;
    *delimiter = rest.trimmed();
    return !delimiter->isEmpty();
}

} // namespace

QStringList split(const QString &script)
{
    QStringList statements;
    QString delimiter = QStringLiteral(";");
    QString current;
    QChar quote; // the open quote character, null outside quotes

    const QStringList lines = script.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (quote.isNull() && current.trimmed().isEmpty()) {
            if (isCommentLine(line) || line.trimmed().isEmpty())
                continue;
            if (delimiterCommand(line, &delimiter)) {
                current.clear();
                continue;
            }
        }
        int i = 0;
        while (i < line.size()) {
            const QChar c = line.at(i);
            if (!quote.isNull()) {
                current += c;
                // A backslash takes the next character with it, so \' does not end the text;
                // inside backticks it is an ordinary character. A doubled quote closes and reopens
                // at once, which leaves the text intact.
                if (c == QLatin1Char('\\') && quote != QLatin1Char('`') && i + 1 < line.size()) {
                    current += line.at(i + 1);
                    i += 2;
                    continue;
                }
                if (c == quote)
                    quote = QChar();
                ++i;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
                quote = c;
                current += c;
                ++i;
                continue;
            }
            // Without blank or line end after it, "--" stays in the statement, as in 5--3.
            if (line.mid(i, 2) == QLatin1String("--") &&
                (i + 2 >= line.size() || line.at(i + 2).isSpace())) {
                break; // comment to the end of the line
            }
            // Under ";;" a single ";" inside a procedure body fails this test and is kept.
            if (QStringView(line).mid(i).startsWith(delimiter)) {
                const QString statement = current.trimmed();
                if (!statement.isEmpty())
                    statements << statement;
                current.clear();
                i += int(delimiter.size());
                continue;
            }
            current += c;
            ++i;
        }
        current += QLatin1Char('\n');
    }
    // The last statement may lack its delimiter.
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        statements << rest;
    return statements;
}

void run(QSqlDatabase db, const QString &script)
{
    const QStringList statements = split(script);
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            throw sql_util::dbError(query.lastError());
        query.finish();
    }
}

} // namespace script_runner
