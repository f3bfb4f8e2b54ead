#include "db/app_error.h"
#include "db/db_ini.h"
#include "fake_messages.h"
#include "platform/password_protect.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

class TestDbIni : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileLiesInLocalAppData();
    void missingFileGivesMinusOneWithoutBox();
    void read_data();
    void read();
    void writeProtectsPasswordAndKeepsOrder();
    void writeKeepsOtherSections();
    void unreadablePassword_data();
    void unreadablePassword();
    void keyFileIsPrivateFromTheStart();
    void damagedKeyFileIsNeverReplaced_data();
    void damagedKeyFileIsNeverReplaced();
    void concurrentFirstUseSharesOneKey();
    void serverListe_data();
    void serverListe();

private:
    void writeFile(const QByteArray &content);
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
};

void TestDbIni::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
}

void TestDbIni::cleanup()
{
    m_messages.reset();
    m_home.reset();
}

void TestDbIni::writeFile(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(m_home->dbIniFile()).path());
    QFile f(m_home->dbIniFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void TestDbIni::fileLiesInLocalAppData()
{
    QCOMPARE(db_ini::fileName(), m_home->dbIniFile());
}

void TestDbIni::missingFileGivesMinusOneWithoutBox()
{
    DbSettings s;
    s.user = "unchanged";
    QCOMPARE(db_ini::get_db(db_ini::fileName(), s), -1);
    QCOMPARE(s.user, "unchanged");
    QVERIFY(m_messages->boxes().isEmpty());
    const DbSettings d = db_ini::readOrDefaults(db_ini::fileName());
    QCOMPARE(d.user + "|" + d.pwd + "|" + d.name + "|" + d.server, "root||feierbuch|localhost");
}

void TestDbIni::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // user|pwd|name|server

    QTest::newRow("empty section") << QByteArray("[DB]\n") << "root||feierbuch|localhost";
    QTest::newRow("empty file") << QByteArray() << "root||feierbuch|localhost";
    QTest::newRow("all keys, plain password")
        << QByteArray("[DB]\nuser=anna\npwd=geheim\nname=fest\nserver=db.example\n") << "anna|geheim|fest|db.example";
    QTest::newRow("crlf, blanks, other order")
        << QByteArray("[DB]\r\nserver = host \r\n name=Hochzeit 2027\r\nuser=Jörg\r\n") << "Jörg||Hochzeit 2027|host";
    QTest::newRow("keys of other sections ignored")
        << QByteArray("[Andere]\nuser=x\n[DB]\nname=richtig\n[Noch]\nname=falsch\n") << "root||richtig|localhost";
}

void TestDbIni::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    writeFile(content);
    DbSettings s;
    QCOMPARE(db_ini::get_db(db_ini::fileName(), s), 0);
    QCOMPARE(s.user + "|" + s.pwd + "|" + s.name + "|" + s.server, expected);
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestDbIni::writeProtectsPasswordAndKeepsOrder()
{
    DbSettings s{"anna", "Sehr geheim; ü'\"", "fest", "localhost"};
    db_ini::write(db_ini::fileName(), s);

    QFile f(db_ini::fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(!text.contains("geheim"));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), "[DB]");
    QCOMPARE(lines.at(1), "user=anna");
    QVERIFY(lines.at(2).startsWith(QStringLiteral("pwd=") + platform::protectedMarker));
    QCOMPARE(lines.at(3), "name=fest");
    QCOMPARE(lines.at(4), "server=localhost");
    const QFile::Permissions keyPermissions = QFile::permissions(platform::keyFilePath());
    QVERIFY(keyPermissions.testFlag(QFile::ReadOwner));
    QVERIFY(!(keyPermissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));

    DbSettings back;
    QCOMPARE(db_ini::get_db(db_ini::fileName(), back), 0);
    QCOMPARE(back.pwd, s.pwd);
    QCOMPARE(back.user, s.user);

    // Writing again replaces the keys instead of adding a second set.
    s.user = "bert";
    db_ini::write(db_ini::fileName(), s);
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).count("user="), 1);
    QCOMPARE(db_ini::readOrDefaults(db_ini::fileName()).user, "bert");
}

void TestDbIni::writeKeepsOtherSections()
{
    writeFile("; von Hand\n[Andere]\nfarbe=blau\n[DB]\nuser=alt\nextra=1\n");
    db_ini::write(db_ini::fileName(), DbSettings{"neu", "", "fest", "srv"});
    QFile f(db_ini::fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.startsWith("; von Hand\n[Andere]\nfarbe=blau\n[DB]\nuser=neu\npwd="));
    QVERIFY(text.contains("extra=1"));
    QVERIFY(!text.contains("user=alt"));
}

void TestDbIni::unreadablePassword_data()
{
    QTest::addColumn<QByteArray>("pwd");
    QTest::addColumn<bool>("replaceKey");
    QTest::newRow("sealed with another user's key") << QByteArray() << true;
    QTest::newRow("damaged base64") << QByteArray("sodium:@@@") << false;
    QTest::newRow("too short") << QByteArray("sodium:AAAA") << false;
}

void TestDbIni::unreadablePassword()
{
    QFETCH(QByteArray, pwd);
    QFETCH(bool, replaceKey);
    if (replaceKey) {
        db_ini::write(db_ini::fileName(), DbSettings{"anna", "geheim", "fest", "srv"});
        QVERIFY(QFile::remove(platform::keyFilePath()));
        platform::protectSecret("creates a new key"); // as another user's key would be
    } else {
        writeFile("[DB]\nuser=anna\npwd=" + pwd + "\n");
    }
    DbSettings s;
    QCOMPARE(db_ini::get_db(db_ini::fileName(), s), -1);
    QCOMPARE(m_messages->boxes().size(), 1);
    QCOMPARE(m_messages->boxes().first().kind, msg::Kind::Error);
    QVERIFY(m_messages->boxes().first().text.endsWith(". Datenbankeinstieg kann nicht ermittelt werden."));
    QVERIFY(!m_messages->boxes().first().text.contains("geheim"));
}

void TestDbIni::keyFileIsPrivateFromTheStart()
{
    QVERIFY(!QFile::exists(platform::keyFilePath()));
    db_ini::write(db_ini::fileName(), DbSettings{"anna", "geheim", "fest", "srv"});
    struct stat key {};
    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(platform::keyFilePath()).constData(), &key), 0);
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(platform::keyFilePath()).path()).constData(), &folder), 0);
    QCOMPARE(key.st_mode & 0777, 0600u);
    QCOMPARE(folder.st_mode & 0777, 0700u);
    // No temporary key file is left behind.
    QCOMPARE(QDir(QFileInfo(platform::keyFilePath()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"db_ini.key"});
}

void TestDbIni::damagedKeyFileIsNeverReplaced_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("too short") << QByteArray("kurz");
    QTest::newRow("too long") << QByteArray(33, 'k');
}

// A damaged key cannot open the stored password; replacing it would make
// the loss permanent, so reading and writing DB.ini fail instead.
void TestDbIni::damagedKeyFileIsNeverReplaced()
{
    QFETCH(QByteArray, key);
    db_ini::write(db_ini::fileName(), DbSettings{"anna", "geheim", "fest", "srv"});
    QFile keyFile(platform::keyFilePath());
    QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write(key);
    keyFile.close();

    DbSettings s;
    QCOMPARE(db_ini::get_db(db_ini::fileName(), s), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(m_messages->errors().first().endsWith(". Datenbankeinstieg kann nicht ermittelt werden."));

    QVERIFY_THROWS_EXCEPTION(AppError, db_ini::write(db_ini::fileName(), DbSettings{"anna", "neu", "fest", "srv"}));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    QCOMPARE(keyFile.readAll(), key);
}

// Two programs sealing their first password at the same moment end with
// one key file, and each sealed value opens with it.
void TestDbIni::concurrentFirstUseSharesOneKey()
{
    constexpr int writers = 8;
    for (int round = 0; round < 50; ++round) {
        QFile::remove(platform::keyFilePath());
        std::vector<QString> sealed(writers);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < writers; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < writers) {
                }
                sealed[size_t(i)] = platform::protectSecret(QStringLiteral("geheim %1").arg(i));
            });
        }
        for (std::thread &t : threads)
            t.join();
        for (int i = 0; i < writers; ++i)
            QCOMPARE(platform::unprotectSecret(sealed[size_t(i)]),
                     std::optional<QString>(QStringLiteral("geheim %1").arg(i)));
    }
}

void TestDbIni::serverListe_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("one server") << "localhost" << "localhost" << "";
    QTest::newRow("blanks around") << "  db1.example.org  " << "db1.example.org" << "";
    QTest::newRow("cluster with ports") << " db1 , db2:3307,192.168.1.20:3306 " << "db1,db2:3307,192.168.1.20:3306"
                                        << "";
    QTest::newRow("IPv6 without port") << "fe80::1%eth0, ::1" << "fe80::1%eth0,::1" << "";
    // Nothing is this computer's own server, as it always was.
    QTest::newRow("nothing") << "   " << "" << "";
    QTest::newRow("empty entry") << "db1,,db2" << "" << "ein Eintrag leer";
    QTest::newRow("comma at the end") << "db1, " << "" << "ein Eintrag leer";
    QTest::newRow("comma first") << ",db1" << "" << "ein Eintrag leer";
    QTest::newRow("blank inside") << "db 1" << "" << "\u201edb 1\u201c ist kein Server";
    QTest::newRow("option sign") << "db1;ssl-enforce=0" << "" << "ist kein Server";
    QTest::newRow("port zero") << "db1:0" << "" << "Der Port in \u201edb1:0\u201c muss eine Zahl von 1 bis 65535";
    QTest::newRow("port too big") << "db1:65536" << "" << "von 1 bis 65535";
    QTest::newRow("port missing") << "db1:" << "" << "von 1 bis 65535";
    QTest::newRow("port with sign") << "db1:+33" << "" << "von 1 bis 65535";
    QTest::newRow("port not a number") << "db1:abc" << "" << "von 1 bis 65535";
    QTest::newRow("named twice") << "db1,DB1" << "" << "steht zweimal";
    // Ports as a careless hand types them: kept as the number they are,
    // or refused; never a blank or a tab inside the stored value.
    QTest::newRow("port with leading zeros") << "db1:03307" << "db1:3307" << "";
    QTest::newRow("the same port, once with zeros") << "db1:3307,db1:003307" << "" << "steht zweimal";
    QTest::newRow("port that wraps round") << "db1:4294970603" << "" << "von 1 bis 65535";
    QTest::newRow("blank before the port") << "db1: 3307" << "" << "von 1 bis 65535";
    QTest::newRow("tab before the port") << "db1:\t3307" << "" << "von 1 bis 65535";
    QTest::newRow("port in other digits") << "db1:\u0663\u0663\u0660\u0667" << "" << "von 1 bis 65535";
    QTest::newRow("port in wide digits") << "db1:\uff13\uff13\uff10\uff17" << "" << "von 1 bis 65535";
    QTest::newRow("IPv6 in brackets with port") << "[::1]:3307" << "" << "ist kein Server";
    QTest::newRow("port without a name") << ":3307" << "" << "ist kein Server";
    QTest::newRow("look-alike letter") << "db1.ex\u0430mple.org" << "" << "ist kein Server";
    QTest::newRow("wide comma") << "db1\uff0cdb2" << "" << "ist kein Server";
    QTest::newRow("newline between") << "db1\ndb2" << "" << "ist kein Server";
    QTest::newRow("tab and newline around") << "\tdb1 ,\n db2\t" << "db1,db2" << "";
    QTest::newRow("option after a blank") << "db1 --ssl-verify-server-cert=0" << "" << "ist kein Server";
    QStringList many;
    for (int i = 1; i <= db_ini::hoechstensServer + 1; ++i)
        many << QStringLiteral("db%1").arg(i);
    QTest::newRow("as many as may be") << many.mid(1).join(',') << many.mid(1).join(',') << "";
    QTest::newRow("one too many") << many.join(',') << "" << "Die Liste nennt 33 Server, höchstens 32 sind möglich.";
}

void TestDbIni::serverListe()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, reason);
    QString error = QStringLiteral("unberührt");
    const std::optional<QString> list = db_ini::serverListe(typed, &error);
    QCOMPARE(list.has_value(), reason.isEmpty());
    QCOMPARE(list.value_or(QString()), stored);
    if (!reason.isEmpty())
        QVERIFY2(error.contains(reason), qPrintable(error));
    else
        QCOMPARE(error, QStringLiteral("unberührt"));

    // What is stored is read back as it was written.
    if (list) {
        DbSettings settings;
        settings.server = *list;
        db_ini::write(db_ini::fileName(), settings);
        DbSettings read;
        QCOMPARE(db_ini::read(db_ini::fileName(), read, nullptr), db_ini::Lesen::Gelesen);
        QCOMPARE(read.server, stored);
        QCOMPARE(db_ini::serverEintraege(read.server), stored.split(',', Qt::SkipEmptyParts));
    }
}

QTEST_GUILESS_MAIN(TestDbIni)
#include "tst_db_ini.moc"
