#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class Tdm_main;
class db_pipe;

// Points $HOME and the XDG folders (DB.ini, key file, window memory) at a
// fresh temporary folder for the lifetime of the object.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString dbIniFile() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
};

// Credentials of the test server (the private instance of ./test):
// root without password on the socket in MYSQL_UNIX_PORT.
struct TestServer
{
    static QString user() { return QStringLiteral("root"); }
    static QString password() { return QString(); }
    static QString host() { return QStringLiteral("localhost"); }
    // The socket of the admin and other-user connections: the one in
    // MYSQL_UNIX_PORT at the first test database or admin connection, as the
    // client library reads it once; a test that moves to another server (a
    // node of a cluster) names that server's here, an empty text goes back.
    static QString socket();
    static void setSocket(const QString &socket);
    // A server name no machine resolves (the .invalid domain is reserved for
    // that), so no server listening on this machine can answer for it.
    static QString unreachableHost() { return QStringLiteral("gastwerk-test.invalid"); }
    // A database name no other test case uses.
    static QString uniqueName(const QString &prefix = QStringLiteral("gwt"));
    // Plays a second user of database dbName against our connection (its
    // connection_id() is ourConnectionId): the other user runs lockStatement
    // in a transaction, waits until ours() has our connection waiting for that
    // lock, then runs otherStatement and commits. Returns what went wrong, or
    // an empty text.
    static QString whileAnotherUserWaits(const QString &dbName, const QString &ourConnectionId,
                                         const QString &lockStatement, const QString &otherStatement,
                                         const std::function<void()> &ours);
    // What the server's lock monitor shows now (never a cached table):
    // transactions waiting for a row lock of a table of dbName; whether the
    // session's transaction is open; how many rows it has changed so far.
    static int rowLockWaits(const QString &dbName);
    static bool transactionOpen(const QString &connectionId);
    static int rowsChangedBy(const QString &connectionId);
    // Waits until condition holds, handling events meanwhile; false when it
    // still does not after limitMs (a limit only a broken server reaches).
    static bool waitFor(const std::function<bool()> &condition, int limitMs = 120000);
    // Runs statements on a separate admin connection (setup and clean-up
    // that must not go through the code under test). Fails the test on error.
    static bool adminExec(const QString &sql, QString *error = nullptr);
    // The first column of the first row of a query on the admin connection
    // (empty when none or on error).
    static QString adminValue(const QString &sql);
};

// A data module connected to a new database created with the program's own
// create_db; the database is dropped when the object goes away.
class TestDatabase
{
public:
    // With a character set, an administrator has created the (empty) database
    // with it beforehand, and create_db writes the schema into it.
    explicit TestDatabase(const QString &precreatedCharset = QString());
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    Tdm_main &dm() { return *m_dm; }

    // Runs one statement in this database on the data module's connection.
    bool exec(const QString &sql, QString *error = nullptr);
    // The first column of the first row of a query, as text (empty when none).
    QString value(const QString &sql);
    int count(const QString &table);

private:
    std::unique_ptr<Tdm_main> m_dm;
    QString m_name;
    QString m_error;
    bool m_ok = false;
};

#define REQUIRE_DB(testDb) QVERIFY2((testDb).ok(), qPrintable((testDb).error()))
