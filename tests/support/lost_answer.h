#pragma once

#include <QSqlDatabase>

#include <memory>

// The next COMMIT on a connection reaches the server, which commits, but its
// answer is lost: the read side of the connection's socket is shut just
// before the COMMIT is sent. What a client sees when the network breaks
// after the server took the COMMIT.
class LostCommitAnswer
{
public:
    // Opens db anew to learn which socket is its own.
    explicit LostCommitAnswer(QSqlDatabase db);
    // Returns once the server has carried out the COMMIT it got (at most
    // ten seconds): what a test reads next is the state after it, however
    // late the server's thread came to the statement.
    ~LostCommitAnswer();
    LostCommitAnswer(const LostCommitAnswer &) = delete;
    LostCommitAnswer &operator=(const LostCommitAnswer &) = delete;

    // False when the connection's socket could not be told apart.
    bool armed() const { return m_fd >= 0; }
    bool fired() const { return *m_fired; }

private:
    int m_fd = -1;
    QString m_thread; // the connection's thread on the server
    std::shared_ptr<bool> m_fired = std::make_shared<bool>(false);
};

// The next statement on db reaches the server, which carries it out, but
// its answer is lost: db is opened anew to learn which socket is its own,
// and the read side of that socket is shut at once. False when the socket
// could not be told apart.
bool loseNextAnswer(QSqlDatabase db);
