#pragma once

#include <QSqlDatabase>
#include <QString>

#include <future>
#include <memory>
#include <thread>

// A second planner's own connection to a test database, with a transaction
// of its own: what it locks stays locked until it commits, rolls back or
// goes away (then rolled back).
class OtherPlanner
{
public:
    explicit OtherPlanner(const QString &dbName);
    ~OtherPlanner();
    OtherPlanner(const OtherPlanner &) = delete;
    OtherPlanner &operator=(const OtherPlanner &) = delete;

    bool ok() const { return m_ok; }
    // Runs one statement; false (the server's text in error) when it fails.
    bool exec(const QString &sql, QString *error = nullptr);

private:
    QString m_name;
    bool m_ok = false;
};

// The next COMMIT on our connection is refused with a real deadlock (1213):
// another planner, in a thread of its own, starts a transaction that changes
// many rows of a scratch table and, once our transaction has written, asks
// for a row of ours (otherStatement); just before COMMIT our connection
// asks for one of its rows. The server rolls back the lighter transaction,
// ours, and the COMMIT reports what the server said. Then the other
// planner's statement goes through and it commits.
class DeadlockAtCommit
{
public:
    DeadlockAtCommit(const QString &dbName, const QString &otherStatement);
    // Waits for the other planner to end (at most a minute).
    ~DeadlockAtCommit();
    DeadlockAtCommit(const DeadlockAtCommit &) = delete;
    DeadlockAtCommit &operator=(const DeadlockAtCommit &) = delete;

    // False when the other planner could not take its rows.
    bool armed() const { return m_armed; }
    // The error our connection got, 0 before the COMMIT came.
    int ourCode() const { return *m_code; }
    // Waits for the other planner; its error, or empty when it committed.
    QString otherOutcome();

private:
    std::promise<void> m_go;
    std::shared_ptr<int> m_code = std::make_shared<int>(0);
    std::shared_ptr<bool> m_fired = std::make_shared<bool>(false);
    std::future<QString> m_outcome;
    std::thread m_thread;
    bool m_armed = false;
    bool m_joined = false;
};
