#pragma once

// What the database benchmarks share: a message service that prints every
// box, statements past the code under test, the median, a fresh database and
// the wall time of a plain client.

#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "platform/messages.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Prints every box to stderr and counts them: a benchmark whose code under
// test showed a box did not measure what it says.
class PrintingMessages : public msg::MessageService
{
public:
    int boxes = 0;
    msg::Answer show(const msg::Request &request) override
    {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return msg::Answer::No;
    }
};

// Runs one statement on db. Throws DbError.
inline void exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().text() + QStringLiteral(" in ") + sql);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Logs pipe in as root, the throwaway server's user, drops schema if it
// exists, creates it with the program's own create_db and logs in to it.
// False when a login fails (after its box); throws DbError or AppError.
inline bool freshDatabase(db_pipe &pipe, const QString &schema)
{
    if (pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost")) != 0)
        return false;
    exec(dm_main->db_connection(), QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(schema));
    pipe.create_db(schema);
    pipe.close_db();
    return pipe.open_plus(QStringLiteral("root"), QString(), schema, QStringLiteral("localhost")) == 0;
}

// Wall time in ms of a process (argv, looked up in PATH) with its standard
// output thrown away: the plain client a benchmark holds the program against.
inline double runProcess(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open("/dev/null", O_WRONLY);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0]);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace bench
