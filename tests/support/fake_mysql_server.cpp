#include "fake_mysql_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Capability bits of the protocol's first packet.
constexpr quint32 longPassword = 0x1, longFlag = 0x4, connectWithDb = 0x8, protocol41 = 0x200, ssl = 0x800,
                  transactions = 0x2000, secureConnection = 0x8000, multiStatements = 0x10000,
                  multiResults = 0x20000, pluginAuth = 0x80000;

QByteArray packet(quint8 sequence, const QByteArray &body)
{
    QByteArray out;
    out.append(char(body.size() & 0xff)).append(char((body.size() >> 8) & 0xff)).append(char((body.size() >> 16) & 0xff));
    out.append(char(sequence));
    return out + body;
}

QByteArray greeting(bool offersTls, bool askAtOnce)
{
    quint32 caps = longPassword | longFlag | connectWithDb | protocol41 | transactions | secureConnection |
                   multiStatements | multiResults | pluginAuth;
    if (offersTls)
        caps |= ssl;
    QByteArray body;
    body.append(char(10));
    body.append("5.5.5-10.11.19-MariaDB");
    body.append('\0');
    body.append(QByteArray("\x01\x00\x00\x00", 4)); // connection id
    body.append("abcdefgh");                         // first part of the challenge
    body.append('\0');
    body.append(char(caps & 0xff)).append(char((caps >> 8) & 0xff));
    body.append(char(45));                         // utf8mb4
    body.append(QByteArray("\x02\x00", 2));        // status: autocommit
    body.append(char((caps >> 16) & 0xff)).append(char((caps >> 24) & 0xff));
    body.append(char(21));                         // length of the challenge
    body.append(QByteArray(10, '\0'));             // reserved
    body.append("ijklmnopqrst");                   // rest of the challenge
    body.append('\0');
    body.append(askAtOnce ? "mysql_clear_password" : "mysql_native_password");
    body.append('\0');
    return packet(0, body);
}

QByteArray clearTextPlease(quint8 sequence)
{
    QByteArray body;
    body.append(char(0xfe));
    body.append("mysql_clear_password");
    body.append('\0');
    return packet(sequence, body);
}

QByteArray accessDenied(quint8 sequence)
{
    QByteArray body;
    body.append(char(0xff)).append(char(1045 & 0xff)).append(char(1045 >> 8));
    body.append("#28000Access denied");
    return packet(sequence, body);
}

QByteArray okPacket(quint8 sequence)
{
    return packet(sequence, QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7));
}

QByteArray errorPacket(quint8 sequence, int code, const char *text)
{
    QByteArray body;
    body.append(char(0xff)).append(char(code & 0xff)).append(char(code >> 8));
    body.append("#HY000").append(text);
    return packet(sequence, body);
}

bool sendAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

FakeMysqlServer::FakeMysqlServer(const QString &address, int port, bool offersTls, bool askAtOnce)
    : m_offersTls(offersTls), m_askAtOnce(askAtOnce)
{
    listen(address, port);
}

FakeMysqlServer::FakeMysqlServer(const QString &address, int port, const QString &certificate, const QString &key,
                                 const QByteArray &wantedFile)
    : m_offersTls(!certificate.isEmpty()), m_askAtOnce(false), m_wantedFile(wantedFile), m_certificate(certificate),
      m_key(key)
{
    listen(address, port);
}

bool FakeMysqlServer::listen(const QString &address, int port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(port));
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1) {
        m_error = QStringLiteral("no IPv4 address: ") + address;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(fd, 8) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listen = fd;
    m_thread = std::thread([this] { serve(); });
    return true;
}

FakeMysqlServer::~FakeMysqlServer()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

QByteArray FakeMysqlServer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void FakeMysqlServer::serve()
{
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents)
            return;
        if (p[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++m_connections;
                talk(client);
                ::close(client);
            }
        }
    }
}

void FakeMysqlServer::talk(int fd)
{
    if (!m_wantedFile.isEmpty()) {
        letIn(fd);
        return;
    }
    if (!sendAll(fd, greeting(m_offersTls, m_askAtOnce)))
        return;
    // Whatever comes is kept. A login packet gets "access denied"; a request
    // for TLS is followed by the client's TLS greeting, which this stranger
    // cannot answer: it hangs up.
    QByteArray pending;
    bool tlsAsked = false;
    bool switched = m_askAtOnce;
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, 30000) <= 0 || p[1].revents)
            return;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, n);
        }
        pending.append(buffer, n);
        if (tlsAsked)
            return;
        if (pending.size() < 4)
            continue;
        const int length = quint8(pending[0]) | quint8(pending[1]) << 8 | quint8(pending[2]) << 16;
        if (pending.size() < 4 + length)
            continue;
        // A request for TLS is the bare capabilities, 32 bytes.
        if (length == 32 && m_offersTls) {
            tlsAsked = true;
            pending.remove(0, 4 + length);
            if (pending.isEmpty())
                continue;
            return;
        }
        const quint8 next = quint8(quint8(pending[3]) + 1);
        pending.remove(0, 4 + length);
        if (!switched) {
            switched = true;
            if (!sendAll(fd, clearTextPlease(next)))
                return;
            continue;
        }
        sendAll(fd, accessDenied(next));
        return;
    }
}

void FakeMysqlServer::letIn(int fd)
{
    // A client that stops talking ends the conversation.
    const timeval wait{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (!sendAll(fd, greeting(m_offersTls, false)))
        return;
    SSL_CTX *context = nullptr;
    SSL *tls = nullptr;
    QByteArray pending;
    auto nextPacket = [&](QByteArray *body, quint8 *sequence) {
        for (;;) {
            if (pending.size() >= 4) {
                const int length = quint8(pending[0]) | quint8(pending[1]) << 8 | quint8(pending[2]) << 16;
                if (pending.size() >= 4 + length) {
                    *sequence = quint8(pending[3]);
                    *body = pending.mid(4, length);
                    pending.remove(0, 4 + length);
                    return true;
                }
            }
            char buffer[4096];
            const int n = tls ? SSL_read(tls, buffer, sizeof buffer) : int(::recv(fd, buffer, sizeof buffer, 0));
            if (n <= 0)
                return false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buffer, n);
            }
            pending.append(buffer, n);
        }
    };
    auto answer = [&](const QByteArray &data) {
        return tls ? SSL_write(tls, data.constData(), int(data.size())) == int(data.size()) : sendAll(fd, data);
    };
    // Before TLS, exactly one packet is read: the client's TLS greeting may
    // follow at once, and is the TLS library's to read.
    auto exactly = [&](qsizetype size) {
        QByteArray data;
        while (data.size() < size) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, size_t(std::min<qsizetype>(size - data.size(), sizeof buffer)), 0);
            if (n <= 0)
                return QByteArray();
            data.append(buffer, n);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(data);
        return data;
    };
    QByteArray body;
    quint8 sequence = 0;
    bool talking = true;
    if (m_offersTls) {
        const QByteArray head = exactly(4);
        const int length = head.size() == 4 ? (quint8(head[0]) | quint8(head[1]) << 8 | quint8(head[2]) << 16) : -1;
        body = length > 0 ? exactly(length) : QByteArray();
        talking = length > 0 && body.size() == length;
    } else {
        talking = nextPacket(&body, &sequence);
    }
    if (talking && m_offersTls) {
        // Only a client that asks for TLS gets further.
        talking = body.size() == 32;
        context = talking ? SSL_CTX_new(TLS_server_method()) : nullptr;
        talking = context &&
                  SSL_CTX_use_certificate_chain_file(context, m_certificate.toLocal8Bit().constData()) == 1 &&
                  SSL_CTX_use_PrivateKey_file(context, m_key.toLocal8Bit().constData(), SSL_FILETYPE_PEM) == 1;
        tls = talking ? SSL_new(context) : nullptr;
        talking = tls && SSL_set_fd(tls, fd) == 1 && SSL_accept(tls) == 1 && nextPacket(&body, &sequence);
    }
    // Whatever the login says, it is let in.
    talking = talking && answer(okPacket(quint8(sequence + 1)));
    while (talking && nextPacket(&body, &sequence) && !body.isEmpty() && body.at(0) != 0x01) {
        if (body.at(0) != 0x03) {
            // Prepared statements are refused, so the client falls back to
            // plain ones; anything else is fine.
            talking = answer(body.at(0) == 0x16 ? errorPacket(1, 1295, "not here") : okPacket(1));
            continue;
        }
        ++m_filesAsked;
        talking = answer(packet(1, QByteArray(1, char(0xfb)) + m_wantedFile));
        // The file comes in packets, up to an empty one.
        while (talking && (talking = nextPacket(&body, &sequence)) && !body.isEmpty()) {
        }
        talking = talking && answer(okPacket(quint8(sequence + 1)));
    }
    if (tls)
        SSL_free(tls);
    if (context)
        SSL_CTX_free(context);
}
