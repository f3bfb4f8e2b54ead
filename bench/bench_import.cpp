// The import of a CSV file of guests with two numbers each (reading,
// checking, writing in one transaction) against the mariadb client playing
// the same rows as a script of multi-row INSERTs; then the import dialog's
// preview of the same file until it is painted.

#include "bench_util.h"
#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"
#include "masterdata/import_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

struct Gast
{
    QString name, vorname, strasse, haus_nr, datum, tel, handy;
};

QList<Gast> erzeugen(int n)
{
    QList<Gast> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("Müller%1").arg(i), QStringLiteral("Jürg%1").arg(i % 97),
                    QStringLiteral("Bahnhofstraße"), QString::number(i % 200 + 1),
                    QDate(1950, 1, 1).addDays(i % 20000).toString(QStringLiteral("yyyy-MM-dd")),
                    QStringLiteral("031 %1").arg(1000000 + i), QStringLiteral("079 %1").arg(2000000 + i)});
    return out;
}

QByteArray csv(const QList<Gast> &gaeste)
{
    QByteArray out = "Nachname;Vorname;Strasse;Hausnummer;PLZ;Ort;Geburtsdatum;Telefon;Handy\n";
    for (const Gast &g : gaeste)
        out += QStringLiteral("%1;%2;%3;%4;3000;Bern;%5;%6;%7\n")
                   .arg(g.name, g.vorname, g.strasse, g.haus_nr, g.datum, g.tel, g.handy)
                   .toUtf8();
    return out;
}

// The same rows as the import writes them, 500 a statement, keys given.
QByteArray skript(const QList<Gast> &gaeste)
{
    QString s = QStringLiteral("START TRANSACTION;\n");
    const auto bloecke = [&](const QString &kopf, const std::function<QString(int)> &zeile, int zeilen) {
        for (int start = 0; start < zeilen; start += 500) {
            s += kopf;
            for (int i = start; i < std::min(zeilen, start + 500); ++i)
                s += (i == start ? QString() : QStringLiteral(",")) + zeile(i);
            s += QStringLiteral(";\n");
        }
    };
    const int n = int(gaeste.size());
    bloecke(QStringLiteral("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, strasse, geburtsdatum, "
                           "eintritsjahr, eingeladen, haus_nr, geworben, bemerkung, adr_zusatz, geschenk, danke, "
                           "antwort) values "),
            [&](int i) {
                const Gast &g = gaeste.at(i);
                return QStringLiteral("(%1,1,1,%2,%3,%4,'%5',0,0,%6,'',NULL,'',0,0,0)")
                    .arg(i + 1)
                    .arg(quoted(g.name), quoted(g.vorname), quoted(g.strasse), g.datum, quoted(g.haus_nr));
            },
            n);
    bloecke(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values "),
            [&](int i) {
                const Gast &g = gaeste.at(i / 2);
                return QStringLiteral("(%1,%2,%3)").arg(i / 2 + 1).arg(i % 2 ? 2 : 1).arg(quoted(i % 2 ? g.handy : g.tel));
            },
            2 * n);
    bloecke(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values "),
            [&](int i) { return QStringLiteral("(%1,1)").arg(i + 1); }, n);
    s += QStringLiteral("COMMIT;\n");
    return s.toUtf8();
}

bool client(const QString &program, const QString &schema, const QByteArray &sql)
{
    QProcess p;
    p.start(program, {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"), schema});
    if (!p.waitForStarted())
        return false;
    p.write(sql);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Answers every question Yes (the new place of the file) and keeps the texts.
class JaMessages : public msg::MessageService
{
public:
    QStringList texte;
    msg::Answer show(const msg::Request &request) override
    {
        texte << request.text;
        return msg::Answer::Yes;
    }
};

struct DialogLauf
{
    QList<int> werte; // the progress bar's values, in order
    int maximum = 0;
    double ms = 0;         // from the click on Importieren until it returned
    double abbruch_ms = -1; // from the cancel until the click returned
    QString meldung;
};

// The dialog's import of datei with the event Hochzeit ticked; with
// abbrechen, Abbrechen is clicked once the bar is half-way.
DialogLauf dialogImport(const QString &datei, bool abbrechen)
{
    DialogLauf lauf;
    JaMessages antworten;
    {
        const msg::ServiceScope inKraft(antworten);
        Tdlg_import dlg(datei);
        dlg.show();
        const auto feste = dlg.findChild<QListWidget *>(QStringLiteral("lst_feste"))
                               ->findItems(QStringLiteral("Hochzeit"), Qt::MatchExactly);
        if (!feste.isEmpty())
            feste.first()->setCheckState(Qt::Checked);
        auto *balken = dlg.findChild<QProgressBar *>(QStringLiteral("pgb_import"));
        QElapsedTimer t;
        qint64 abbruch = -1;
        QObject::connect(balken, &QProgressBar::valueChanged, &dlg, [&](int wert) {
            lauf.werte << wert;
            lauf.maximum = balken->maximum();
            if (abbrechen && abbruch < 0 && wert * 2 >= balken->maximum() && wert > 0) {
                abbruch = t.nsecsElapsed();
                dlg.findChild<QPushButton *>(QStringLiteral("btn_abbrechen"))->click();
            }
        });
        t.start();
        dlg.findChild<QPushButton *>(QStringLiteral("btn_importieren"))->click();
        lauf.ms = double(t.nsecsElapsed()) / 1e6;
        if (abbruch >= 0)
            lauf.abbruch_ms = double(t.nsecsElapsed() - abbruch) / 1e6;
    }
    lauf.meldung = antworten.texte.value(antworten.texte.size() - 1);
    return lauf;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    const QString mariadb = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (mariadb.isEmpty() || qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT")) {
        std::fprintf(stderr, "needs the mariadb client and MYSQL_UNIX_PORT\n");
        return 2;
    }
    bench::PrintingMessages messages;
    const msg::ServiceScope inKraft(messages);
    Tdm_main dm;
    db_pipe pipe;
    const QList<Gast> gaeste = erzeugen(n);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("gaeste.csv"));
    {
        QFile f(datei);
        f.open(QIODevice::WriteOnly);
        f.write(csv(gaeste));
    }
    const QByteArray sql = skript(gaeste);
    const QString schema = QStringLiteral("gw_bench_import");
    const auto frisch = [&] {
        if (!bench::freshDatabase(pipe, schema))
            return false;
        bench::exec(dm.db_connection(), QStringLiteral("insert into nummer (art_nummer) values ('Handy')"));
        return true;
    };

    std::vector<double> importe, skripte;
    for (int r = 0; r < rounds; ++r) {
        if (!frisch())
            return 1;
        QElapsedTimer t;
        t.start();
        import_dateien::Tabelle tabelle;
        QString fehler;
        if (!import_dateien::lies_datei(datei, tabelle, &fehler))
            return 1;
        const import_plan::Plan plan =
            import_plan::planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {QStringLiteral("Hochzeit")});
        const import_plan::Ergebnis erg = import_plan::schreiben(plan, true, false);
        importe.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!erg.ok || erg.neu != n || erg.nummern != 2 * n) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(erg.fehler));
            return 1;
        }

        if (!frisch())
            return 1;
        pipe.close_db();
        t.restart();
        if (!client(mariadb, schema, sql))
            return 1;
        skripte.push_back(double(t.nsecsElapsed()) / 1e6);
        pipe.open_plus(QStringLiteral("root"), QString(), schema, QStringLiteral("localhost"));
    }
    const double a = bench::median(importe), b = bench::median(skripte);
    std::printf("import of %d guests with 2 numbers (read, check, write): median %.1f ms\n", n, a);
    std::printf("mariadb client, same rows as multi-row INSERTs:        median %.1f ms\n", b);
    std::printf("ratio %.2f (goal at most 2)\n", a / b);

    // The preview: from opening the file until the dialog is painted.
    std::vector<double> vorschau;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        Tdlg_import dlg(datei);
        dlg.show();
        QApplication::processEvents();
        dlg.findChild<QTableWidget *>(QStringLiteral("tbl_vorschau"))->repaint();
        vorschau.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("preview of %d rows on the screen: median %.1f ms (goal under 1000)\n", n, bench::median(vorschau));

    // The dialog's progress bar and cancel on the same file, into an empty
    // database: once through, once cancelled half-way.
    const auto personen = [&] {
        QSqlQuery q(dm.db_connection());
        return q.exec(QStringLiteral("select (select count(*) from person), (select count(*) from telefon)")) &&
                       q.next()
                   ? q.value(0).toString() + QLatin1Char('/') + q.value(1).toString()
                   : QStringLiteral("?");
    };
    if (!frisch())
        return 1;
    const DialogLauf ganz = dialogImport(datei, false);
    std::printf("dialog import of %d rows: %.1f ms, progress bar %lld steps up to %d, last box \"%s\", rows %s\n", n,
                ganz.ms, qlonglong(ganz.werte.size()), ganz.maximum, qPrintable(ganz.meldung),
                qPrintable(personen()));
    if (!frisch())
        return 1;
    const QString leer = personen();
    const DialogLauf halb = dialogImport(datei, true);
    std::printf("dialog import cancelled at %d of %d: back %.1f ms after the click, last box \"%s\", rows %s "
                "(before %s)\n",
                halb.werte.isEmpty() ? -1 : halb.werte.value(halb.werte.size() - 2), halb.maximum, halb.abbruch_ms,
                qPrintable(halb.meldung), qPrintable(personen()), qPrintable(leer));
    bench::exec(dm.db_connection(), QStringLiteral("DROP DATABASE ") + Tdm_main::quoteIdentifier(schema));
    return messages.boxes == 0 ? 0 : 1;
}
