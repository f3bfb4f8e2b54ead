// The names people give their helpers, made into account names, and the
// invitation's file name.
#include "data/helfer.h"
#include "db/db_ini.h"
#include "platform/sharing.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how a person's name becomes an account name, how a chosen path gets the invitation's
// ending, and which server texts survive the reading of an invitation and the building of a
// connection string. Qt Test runs each test slot once per row of the slot with the same name plus
// _data. The class keeps no state, and tests that need files make their own temporary directory.
// One writes its invitation with helfer::schreiben, the other lays down the bytes itself, so that
// helfer::lesen is also held to a fixed format.
class TestHelferNamen : public QObject
{
    Q_OBJECT

private slots:
    void kontoname_data();
    void kontoname();
    void einladungsdatei_data();
    void einladungsdatei();
    void serverThatWouldBendTheConnection_data();
    void serverThatWouldBendTheConnection();
    void invitationFilesOnDisk_data();
    void invitationFilesOnDisk();
};

void TestHelferNamen::kontoname_data()
{
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("konto"); // empty: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("plain") << "Mama" << "Mama" << "";
    QTest::newRow("blank") << "Trauzeugin Lena" << "Trauzeugin_Lena" << "";
    QTest::newRow("umlauts and sharp s") << "Jürg Müller-Weiß" << "Juerg_Mueller_Weiss" << "";
    QTest::newRow("capital umlaut") << "Ömer Özil" << "Oemer_Oezil" << "";
    // Unlike the umlauts above, which become two letters (ü to ue), other accented letters just
    // lose their accent.
    QTest::newRow("accents") << "Zoë Hélène" << "Zoe_Helene" << "";
    QTest::newRow("blanks around and between") << "  Tante   Erna  " << "Tante_Erna" << "";
    QTest::newRow("signs left out") << "Onkel (Bruno)!" << "Onkel_Bruno" << "";
    // The dot goes, the blank becomes an underscore, and an h is put in front so that the name
    // begins with a letter.
    QTest::newRow("digit first") << "2. Trauzeuge" << "h2_Trauzeuge" << "";
    // Brautjungfer_ is 13 characters, Anna_ makes 18, so only Le still fits into 20.
    QTest::newRow("longer than 20") << "Brautjungfer Anna-Lena aus Bern" << "Brautjungfer_Anna_Le" << "";
    QTest::newRow("no letter at all") << "*** ###" << "" << "kein Konto";
    QTest::newRow("empty") << "   " << "" << "kein Konto";
    QTest::newRow("root") << "Root" << "" << "vorbehalten";
}

void TestHelferNamen::kontoname()
{
    QFETCH(QString, person);
    QFETCH(QString, konto);
    QFETCH(QString, reason);
    QString error;
    QCOMPARE(helfer::kontoname(person, &error), konto);
    // QCOMPARE leaves the test on a mismatch, so here konto equals the real result and the limit
    // holds for both.
    QVERIFY(konto.size() <= 20);
    // Only a fragment of the message is compared, and only for refused names; accepted rows leave
    // reason empty.
    if (konto.isEmpty())
        QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestHelferNamen::einladungsdatei_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("without ending") << "/tmp/lena" << "/tmp/lena.gastwerk";
    QTest::newRow("with ending") << "/tmp/lena.gastwerk" << "/tmp/lena.gastwerk";
    // The ending is recognised whatever its case, and the path stays as typed.
    QTest::newRow("ending in capitals") << "/tmp/LENA.GASTWERK" << "/tmp/LENA.GASTWERK";
    QTest::newRow("another ending") << "/tmp/lena.txt" << "/tmp/lena.txt.gastwerk";
    // An empty path must stay empty and not turn into a file called just ".gastwerk".
    QTest::newRow("nothing chosen") << "" << "";
}

void TestHelferNamen::einladungsdatei()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QCOMPARE(helfer::einladungsdatei(typed), saved);
}

void TestHelferNamen::serverThatWouldBendTheConnection_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("address") << "192.168.1.20" << true;
    QTest::newRow("name") << "gastgeber.fritz.box" << true;
    QTest::newRow("IPv6") << "fe80::1%eth0" << true;
    // A semicolon separates options in the connection string, so a server holding one could add
    // options of its own.
    QTest::newRow("another module folder") << "192.168.1.20;plugin-dir=/tmp/fremd" << false;
    QTest::newRow("TLS switched off") << "192.168.1.20;ssl-enforce=0" << false;
    QTest::newRow("braces") << "{192.168.1.20}" << false;
    QTest::newRow("blank") << "192.168.1.20 x" << false;
    QTest::newRow("cluster") << "192.168.1.20,db2.fritz.box:3307,fe80::1" << true;
    QTest::newRow("cluster, one entry with an option") << "192.168.1.20,db2;ssl-enforce=0" << false;
    QTest::newRow("cluster, empty entry") << "192.168.1.20,,db2" << false;
    QTest::newRow("cluster, blank in an entry") << "192.168.1.20,db 2" << false;
}

void TestHelferNamen::serverThatWouldBendTheConnection()
{
    QFETCH(QString, server);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString file = dir.filePath("e.gastwerk");
    helfer::Invitation invitation;
    invitation.server = server;
    invitation.port = 3306;
    invitation.name = "feierbuch";
    invitation.user = "Lena";
    invitation.pwd = "x";
    invitation.recht = "LESEN";
    invitation.ca = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    QString error;
    // Writing must succeed even for a server that is refused; the refusal is expected from lesen
    // below.
    QVERIFY2(helfer::schreiben(file, invitation, &error), qPrintable(error));
    helfer::Invitation read;
    QCOMPARE(helfer::lesen(file, &read, &error), accepted);
    // Whatever reaches the connection holds TLS and nothing of the name.
    const sharing::Target to = sharing::target(server, 3306, dir.filePath("ca.pem"));
    QVERIFY(to.hostName.startsWith("host="));
    QCOMPARE(to.hostName.count(';'), 3);
    QVERIFY(to.hostName.contains(";ssl-enforce=1;ssl-verify-server-cert=1;"));
    QCOMPARE(to.hostName.contains(server), accepted);
    // A refused server is replaced by a name under .invalid, a reserved ending that never
    // resolves, so no connection can come of it.
    QCOMPARE(sharing::serverOf(to.hostName), accepted ? server : QString("ungueltiger-name.invalid"));
}

void TestHelferNamen::invitationFilesOnDisk_data()
{
    QTest::addColumn<QByteArray>("server"); // the line's value
    QTest::addColumn<QString>("read");
    // As earlier versions wrote it, byte for byte: still read the same.
    QTest::newRow("one server") << QByteArray("192.168.1.20") << "192.168.1.20";
    QTest::newRow("cluster") << QByteArray("192.168.1.20,db2.fritz.box:3307") << "192.168.1.20,db2.fritz.box:3307";
    // Blanks around a comma are dropped on reading, while a blank inside an entry is refused.
    QTest::newRow("cluster typed with blanks") << QByteArray("192.168.1.20 , db2") << "192.168.1.20,db2";
    // Lists no invitation is made with: refused as a whole ("" read).
    QTest::newRow("port 0 in an entry") << QByteArray("192.168.1.20,db2:0") << "";
    QTest::newRow("port beyond the last") << QByteArray("192.168.1.20,db2:99999") << "";
    QTest::newRow("port with a sign") << QByteArray("192.168.1.20,db2:+3307") << "";
    QTest::newRow("port missing") << QByteArray("192.168.1.20,db2:") << "";
    QTest::newRow("port without a name") << QByteArray("192.168.1.20,:3307") << "";
    QTest::newRow("a sign alone") << QByteArray("192.168.1.20,%") << "";
    QTest::newRow("comma at the end") << QByteArray("192.168.1.20,") << "";
    QTest::newRow("server twice") << QByteArray("192.168.1.20,db2,192.168.1.20") << "";
    // The port line of the file says 3306, so both entries mean the same server.
    QTest::newRow("twice, once with the port") << QByteArray("192.168.1.20,192.168.1.20:3306") << "";
    QTest::newRow("twice, in capitals") << QByteArray("db2.fritz.box,DB2.fritz.box") << "";
    QTest::newRow("look-alike letter") << QByteArray("192.168.1.20,db2.fritz.b\xd0\xbe" "x") << "";
    QTest::newRow("the same name, another port") << QByteArray("db2:3307,db2:3308") << "db2:3307,db2:3308";
    QByteArray many = "192.168.1.20";
    for (int i = 1; i < db_ini::hoechstensServer; ++i)
        many += ",db" + QByteArray::number(i);
    QTest::newRow("as many servers as may be") << many << QString::fromLatin1(many);
    // db99 must be a new name, or the row would be refused as a duplicate instead of for its
    // length. That holds while the limit is below 100.
    QTest::newRow("one server too many") << many + ",db99" << "";
}

void TestHelferNamen::invitationFilesOnDisk()
{
    QFETCH(QByteArray, server);
    QFETCH(QString, read);
    QTemporaryDir dir;
    const QString file = dir.filePath("alt.gastwerk");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Written by hand and not with schreiben, so a change made to writer and reader alike still
    // shows up here.
    out.write(QStringLiteral("; Gastwerk-Einladung: mit \"Einladung öffnen…\" im Verbindungsdialog öffnen.\n"
                             "; Enthält ein Passwort: nur der eingeladenen Person geben.\n")
                  .toUtf8() +
              "[Einladung]\nserver=" + server + "\nport=3306\nname=feierbuch\nuser=Trauzeugin_Lena\n"
              "pwd=Xy7-geheim\nrecht=SCHREIBEN\n[Zertifikat]\n"
              "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    // Closing flushes the buffered bytes; without it lesen could find an incomplete file.
    out.close();
    helfer::Invitation invitation;
    QString error;
    if (read.isEmpty()) {
        QVERIFY(!helfer::lesen(file, &invitation, &error));
        QCOMPARE(error, file + " ist keine vollständige Gastwerk-Einladung. Bitten Sie um eine neue.");
        return;
    }
    QVERIFY2(helfer::lesen(file, &invitation, &error), qPrintable(error));
    QCOMPARE(invitation.server, read);
    // Ports given inside the server list leave this field alone: it comes from the port line.
    QCOMPARE(invitation.port, 3306);
    QCOMPARE(invitation.name, "feierbuch");
    QCOMPARE(invitation.user, "Trauzeugin_Lena");
    QCOMPARE(invitation.pwd, "Xy7-geheim");
    QCOMPARE(invitation.recht, "SCHREIBEN");
    QCOMPARE(invitation.ca, QByteArray("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"));
}

// Needs no display, as only a QCoreApplication is created. The moc file is included because the
// Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestHelferNamen)
#include "tst_helfer_namen.moc"
