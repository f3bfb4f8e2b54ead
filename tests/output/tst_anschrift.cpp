// The address block and the letter salutation: one guest, couples,
// families, lines typed by hand, the country; and the recipients read from
// a database with households and from one of the older layout without them.

#include "../data/guest_fixture.h"
#include "fake_messages.h"
#include "old_layout.h"
#include "test_env.h"

#include "output/anschrift.h"
#include "output/id_liste.h"

#include <QTest>

using anschrift::Empfaenger;
using anschrift::Gast;

Q_DECLARE_METATYPE(Empfaenger)

namespace {

Gast gast(const QString &anrede, const QString &vorname, const QString &name, bool kind = false)
{
    Gast g;
    g.anrede = anrede;
    g.vorname = vorname;
    g.name = name;
    g.strasse = QStringLiteral("Lindenweg");
    g.hausNr = QStringLiteral("3");
    g.plz = QStringLiteral("12345");
    g.ort = QStringLiteral("Berlin");
    g.kind = kind;
    return g;
}

Empfaenger von(QList<Gast> gaeste, const QString &haushaltName = {})
{
    Empfaenger e;
    e.gaeste = std::move(gaeste);
    e.haushaltName = haushaltName;
    return e;
}

const QStringList adresse{QStringLiteral("Lindenweg 3"), QStringLiteral("12345 Berlin")};

// The household layout of newer databases, as its upgrade creates it.
QList<QStringList> bloecke(const QList<Empfaenger> &alle)
{
    QList<QStringList> b;
    for (const Empfaenger &e : alle)
        b << anschrift::block(e);
    return b;
}

} // namespace

class TstAnschrift : public QObject
{
    Q_OBJECT

private slots:
    void block_data()
    {
        QTest::addColumn<Empfaenger>("empfaenger");
        QTest::addColumn<QString>("land");
        QTest::addColumn<QStringList>("zeilen");
        QTest::newRow("one man") << von({gast("Herr", "Max", "Müller")}) << ""
                                 << QStringList{"Herrn", "Max Müller"} + adresse;
        QTest::newRow("title") << von({gast("Herr Dr.", "Max", "Müller")}) << ""
                               << QStringList{"Herrn Dr.", "Max Müller"} + adresse;
        QTest::newRow("one woman") << von({gast("Frau", "Anna", "Müller")}) << ""
                                   << QStringList{"Frau", "Anna Müller"} + adresse;
        QTest::newRow("family as salutation")
            << von({gast("Familie", "", "Schneider")}) << "" << QStringList{"Familie Schneider"} + adresse;
        QTest::newRow("couple of one name") << von({gast("Frau", "Anna", "Müller"), gast("Herr", "Max", "Müller")})
                                            << "" << QStringList{"Frau Anna und Herrn Max Müller"} + adresse;
        QTest::newRow("couple of two names")
            << von({gast("Frau", "Anna", "Berg"), gast("Herr", "Max", "Müller")}) << ""
            << QStringList{"Frau Anna Berg", "Herrn Max Müller"} + adresse;
        QTest::newRow("three") << von({gast("Frau", "Anna", "Müller"), gast("Herr", "Max", "Müller"),
                                       gast("Frau", "Lena", "Müller")},
                                      "Familie Müller")
                               << "" << QStringList{"Familie Müller"} + adresse;
        QTest::newRow("parent and child, no household name")
            << von({gast("Frau", "Anna", "Müller"), gast("Frau", "Lena", "Müller", true)}) << ""
            << QStringList{"Familie Müller"} + adresse;
        Empfaenger hand = von({gast("Frau", "Anna", "Müller"), gast("Herr", "Max", "Müller")});
        hand.anschrift = QStringLiteral("Dr. Anna Müller\n\n Max Müller-Berg ");
        QTest::newRow("typed by hand") << hand << "" << QStringList{"Dr. Anna Müller", "Max Müller-Berg"} + adresse;
        Empfaenger weit = von({gast("Herr", "Jürg", "Meier")});
        weit.gaeste[0].zusatz = QStringLiteral("c/o Nowak");
        weit.gaeste[0].land = QStringLiteral("Schweiz");
        QTest::newRow("abroad") << weit << "Deutschland"
                                << QStringList{"Herrn", "Jürg Meier", "c/o Nowak", "Lindenweg 3", "12345 Berlin",
                                               "Schweiz"};
        QTest::newRow("sender's country") << weit << "schweiz"
                                          << QStringList{"Herrn", "Jürg Meier", "c/o Nowak", "Lindenweg 3",
                                                         "12345 Berlin"};
        Empfaenger leer = von({gast("", "", "Ohneweg")});
        leer.gaeste[0].strasse.clear();
        leer.gaeste[0].hausNr.clear();
        QTest::newRow("no street, no salutation") << leer << "" << QStringList{"Ohneweg", "12345 Berlin"};
        // The address comes from the member who has a street.
        Empfaenger zwei = von({gast("Frau", "Anna", "Müller"), gast("Herr", "Max", "Müller")});
        zwei.gaeste[0].strasse.clear();
        zwei.gaeste[1].strasse = QStringLiteral("Ahornallee");
        QTest::newRow("address of a member with street")
            << zwei << "" << QStringList{"Frau Anna und Herrn Max Müller", "Ahornallee 3", "12345 Berlin"};
    }
    void block()
    {
        QFETCH(Empfaenger, empfaenger);
        QFETCH(QString, land);
        QFETCH(QStringList, zeilen);
        QCOMPARE(anschrift::block(empfaenger, land), zeilen);
    }

    void briefanrede_data()
    {
        QTest::addColumn<Empfaenger>("empfaenger");
        QTest::addColumn<QString>("anrede");
        QTest::addColumn<QString>("vornamen");
        QTest::newRow("couple") << von({gast("Frau", "Anna", "Müller"), gast("Herr", "Max", "Müller")})
                                << "Liebe Anna, lieber Max" << "Anna und Max";
        QTest::newRow("one man") << von({gast("Herr", "Max", "Müller")}) << "Lieber Max" << "Max";
        QTest::newRow("family salutation") << von({gast("Familie", "", "Schneider")}) << "Liebe Familie Schneider"
                                           << "";
        QTest::newRow("three") << von({gast("Frau", "Anna", "Müller"), gast("Herr", "Max", "Müller"),
                                       gast("Frau", "Lena", "Müller", true)})
                               << "Liebe Anna, liebe Lena, lieber Max" << "Anna, Max und Lena";
        Empfaenger getippt = von({gast("Frau", "Anna", "Müller"), gast("Herr", "Max", "Müller")});
        getippt.briefanrede = QStringLiteral("Ihr Lieben");
        QTest::newRow("typed") << getippt << "Ihr Lieben" << "Anna und Max";
    }
    void briefanrede()
    {
        QFETCH(Empfaenger, empfaenger);
        QFETCH(QString, anrede);
        QFETCH(QString, vornamen);
        QCOMPARE(anschrift::briefanrede(empfaenger), anrede);
        QCOMPARE(anschrift::vornamen(empfaenger), vornamen);
    }

    // Guests of event 1: Anna and Max Müller (one household), the Schmid
    // family of three with a child, Otto Single and his companion; Paul
    // Müller of the Müller household is not invited to event 1.
    void recipients_data()
    {
        QTest::addColumn<bool>("haushalte");
        QTest::addColumn<QList<QStringList>>("bloecke");
        const QStringList bern{"Weg 1", "3000 Bern"};
        QTest::newRow("with households") << true
                                         << QList<QStringList>{QStringList{"Frau Anna und Herrn Max Müller"} + bern,
                                                               QStringList{"Familie Schmid"} + bern,
                                                               QStringList{"Herrn", "Otto Single"} + bern};
        QTest::newRow("older layout: one per guest")
            << false
            << QList<QStringList>{QStringList{"Herrn", "Ben Begleiter"} + bern,
                                  QStringList{"Frau", "Anna Müller"} + bern, QStringList{"Herrn", "Max Müller"} + bern,
                                  QStringList{"Frau", "Eva Schmid"} + bern, QStringList{"Frau", "Lisa Schmid"} + bern,
                                  QStringList{"Herrn", "Tom Schmid"} + bern, QStringList{"Herrn", "Otto Single"} + bern};
    }
    void recipients()
    {
        QFETCH(bool, haushalte);
        QFETCH(QList<QStringList>, bloecke);
        TempHome home;
        FakeMessages messages;
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(execBound(db, QStringLiteral("insert into anrede (anrede_pk, anrede_name) values (2, 'Frau')"
                                             " on duplicate key update anrede_name = 'Frau'")));
        const QList<std::tuple<int, int, QString, QString>> gaeste{
            {1, 2, "Müller", "Anna"}, {2, 1, "Müller", "Max"},   {3, 1, "Müller", "Paul"}, {4, 2, "Schmid", "Eva"},
            {5, 1, "Schmid", "Tom"},  {6, 2, "Schmid", "Lisa"}, {7, 1, "Single", "Otto"}, {8, 1, "Begleiter", "Ben"}};
        for (const auto &[pk, anrede, name, vorname] : gaeste) {
            QVERIFY(execBound(db, QStringLiteral("insert into person (person_pk, ort_fk, anrede_fk, name, vorname,"
                                                 " strasse, haus_nr, eingeladen) values (?, 1, ?, ?, ?, 'Weg', '1', 1)"),
                              {pk, anrede, name, vorname}));
            if (pk != 3)
                QVERIFY(execBound(db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 1)"), {pk}));
        }
        if (!haushalte) {
            QVERIFY(makePreviousLayout(db));
        } else {
            QVERIFY(execBound(db, QStringLiteral("insert into haushalt (haushalt_pk, name) values (1, 'Müllers'),"
                                                 " (2, 'Familie Schmid')")));
            QVERIFY(execBound(db, QStringLiteral("update person set haushalt_fk = 1 where person_pk in (1, 2, 3)")));
            QVERIFY(execBound(db, QStringLiteral("update person set haushalt_fk = 2 where person_pk in (4, 5, 6)")));
            QVERIFY(execBound(db, QStringLiteral("update person set altersgruppe = 'K' where person_pk = 6")));
            QVERIFY(execBound(db, QStringLiteral("update person set begleitung_von = 7 where person_pk = 8")));
        }
        QCOMPARE(anschrift::mitHaushalten(), haushalte);
        QHash<int, int> begleitet;
        const QList<Empfaenger> alle = anschrift::lesen(IdListe({1}), false, &begleitet);
        QCOMPARE(::bloecke(alle), bloecke);
        if (haushalte) {
            QCOMPARE(begleitet, (QHash<int, int>{{8, 7}}));
            QCOMPARE(anschrift::briefanrede(alle.at(0)), QStringLiteral("Liebe Anna, lieber Max"));
            QCOMPARE(anschrift::briefanrede(alle.at(1)), QStringLiteral("Liebe Eva, liebe Lisa, lieber Tom"));
            // Adults first, then as entered.
            QCOMPARE(alle.at(1).gaeste.last().vorname, QStringLiteral("Lisa"));
        }
        QVERIFY(messages.boxes().isEmpty());
    }
};

QTEST_MAIN(TstAnschrift)
#include "tst_anschrift.moc"
