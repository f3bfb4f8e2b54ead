#include "id_liste.h"

#include <QStringList>

IdListe IdListe::parse(const QString &text, bool *ok)
{
    QList<int> keys;
    const QStringList parts = text.split(QLatin1Char(','));
    bool good = !text.trimmed().isEmpty();
    for (const QString &part : parts) {
        if (!good)
            break;
        const QString digits = part.trimmed();
        // toInt alone would take "+3" and " 3"; a key is an optional minus and digits.
        bool number = !digits.isEmpty();
        for (qsizetype i = 0; number && i < digits.size(); ++i) {
            const QChar c = digits.at(i);
            number = (c >= u'0' && c <= u'9') || (i == 0 && c == u'-' && digits.size() > 1);
        }
        int key = number ? digits.toInt(&number) : 0;
        good = number;
        keys << key;
    }
    *ok = good;
    return good ? IdListe(keys) : IdListe();
}

QString IdListe::text() const
{
    if (m_keys.isEmpty())
        return QStringLiteral("(1)");
    QString list = QStringLiteral("(");
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (i > 0)
            list += QStringLiteral(", ");
        list += QString::number(m_keys.at(i));
    }
    return list + QLatin1Char(')');
}
