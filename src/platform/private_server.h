#pragma once

#include <QString>
#include <QStringList>

// The user's own MariaDB server: one instance per folder, reached through a
// unix socket in that folder only (no network), its data, logs and socket in
// a folder nobody else may enter. Its root logs in without a password, so the
// folder's mode is the only guard: a folder that cannot be made private is
// never started on.
//
// The server is started detached and outlives the program that started it;
// where the user's service manager runs, it runs as one of the user's units,
// which the service manager stops cleanly at logout. A second start reuses
// it; two starts at once start one server (a lock in the folder).
namespace private_server {

// $XDG_DATA_HOME/gastwerk/mariadb, usually ~/.local/share/gastwerk/mariadb.
QString defaultFolder();

// The files of an instance folder.
struct Place
{
    QString folder;

    QString socket() const { return folder + QStringLiteral("/mysqld.sock"); }
    QString pidFile() const { return folder + QStringLiteral("/mysqld.pid"); }
    QString dataDir() const { return folder + QStringLiteral("/data"); }
    QString errorLog() const { return folder + QStringLiteral("/error.log"); }
    QString installLog() const { return folder + QStringLiteral("/install.log"); }
    QString lockFile() const { return folder + QStringLiteral("/start.lock"); }
    // Every server start deletes the "#sql" files in its temporary folder:
    // in a folder shared with other servers it would delete their
    // temporary tables in the middle of a statement.
    QString tmpDir() const { return folder + QStringLiteral("/tmp"); }
};

struct Options
{
    QString folder = defaultFolder();
    // Trades the last second of commits on power failure for speed: for the
    // throwaway servers of tests only, never for guests.
    bool fast = false;
    // Where the server programs are looked for; empty: PATH, then the
    // folders where Debian keeps them (/usr/sbin is not on a user's PATH).
    QStringList searchPath;
    // How long a start waits for the server to answer.
    int timeoutMs = 60000;
    // Run the server as a unit of the user's service manager when one is
    // reachable, so that logging out stops it cleanly.
    bool userManager = true;
};

enum class Failure { None, NoServerProgram, NotPrivate, DoesNotStart, DoesNotStop };

struct Outcome
{
    Failure failure = Failure::None;
    QString socket;
    // For the user, in German: what went wrong and what to do.
    QString message;
    // The last lines of the server's log, for the box's details.
    QString details;
    // True when this call launched the server (false: it ran already).
    bool launched = false;

    bool ok() const { return failure == Failure::None; }
};

// The search path of Options::searchPath when it is empty.
QStringList defaultSearchPath();
// The first of names found as an executable file in searchPath; empty when none.
QString findProgram(const QStringList &names, const QStringList &searchPath);

// Starts the server of options.folder unless it runs, and waits until it
// answers. Creates the folder (mode 0700) and the server's system tables on
// first use.
Outcome start(const Options &options = {});
// Stops the server of folder and waits until it has ended.
Outcome stop(const QString &folder = defaultFolder(), int timeoutMs = 120000);

// The server of folder is alive (it may not answer yet): its pid file names
// a running MariaDB server.
bool isRunning(const QString &folder);
// Something answers as a MariaDB server on socket within timeoutMs.
bool answers(const QString &socket, int timeoutMs = 3000);

// The last lines of a log file, for the details of an error box.
QString lastLines(const QString &file, int lines = 20);

// Whether a connection to server goes to the private server: "localhost"
// (or nothing) while no socket is given through MYSQL_UNIX_PORT. A socket
// named there belongs to someone who chose it (the tests, an administrator)
// and wins.
bool namesPrivateServer(const QString &server);

// The Qt connection options for server: the socket of MYSQL_UNIX_PORT for
// "localhost", since the client library reads that variable only once, before
// the private server may have been started; empty for any other server.
QString connectOptions(const QString &server);

// Makes the connections of this process to server reach the private server
// when server names it: starts it if need be and points MYSQL_UNIX_PORT at
// its socket (which the MariaDB client library and tools read). Does nothing
// for other servers. On failure shows the German error box, with the log's
// last lines as its details, and returns false.
bool prepareConnection(const QString &server, const Options &options = {});

} // namespace private_server
