/*
 * Seals secrets into storable text and opens them again, using libsodium's secretbox and one
 * random key kept in a file. protectSecret() creates that key on first use and returns the marker
 * followed by the base64 form of nonce, MAC and ciphertext. unprotectSecret() takes the same
 * layout apart but never creates a key, and it hands back text without the marker unchanged. A key
 * file that is unreadable or of the wrong size throws, while a missing key or text that does not
 * open gives nullopt.
 */
#include "password_protect.h"

#include "paths.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

void initSodium()
{
    // Runs once per process. sodium_init() returns 1 when the library was already initialised, so
    // only negative values are failures.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium kann nicht initialisiert werden");
}

// The key, or nothing when there is no key file yet. A key file that is not
// a key is an error: replacing it would lock out every password sealed with it.
std::optional<QByteArray> readKey()
{
    QFile file(keyFilePath());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Schlüsseldatei kann nicht gelesen werden: " + keyFilePath().toStdString());
    // One byte more than a key is requested so that a file that is too long shows: with 32-byte
    // keys, a 40-byte file yields 33 bytes and is refused.
    const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw std::runtime_error("Schlüsseldatei ist beschädigt: " + keyFilePath().toStdString());
    return key;
}

// Creates the key file whole or not at all: the key goes to a private
// temporary file first, which is then linked to the key's name. link() fails
// when another process was quicker, and then both use that one's key.
QByteArray readOrCreateKey()
{
    if (std::optional<QByteArray> key = readKey())
        return *key;

    const QByteArray folder = QFile::encodeName(QFileInfo(keyFilePath()).absolutePath());
    ::chmod(folder.constData(), 0700);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));

    // In the key's own folder, because link() cannot cross file systems. mkstemp() replaces the
    // X's in place, so temp holds the real name afterwards.
    QByteArray temp = folder + "/.db_ini.key.XXXXXX";
    const int fd = ::mkstemp(temp.data()); // mode 0600 from the start
    if (fd < 0)
        throw std::runtime_error("Schlüsseldatei kann nicht geschrieben werden: " + keyFilePath().toStdString());
    // A short write counts as failure. The fsync() comes before the link so that the key's name
    // does not appear for bytes a crash could still lose.
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(temp.constData(), QFile::encodeName(keyFilePath()).constData()) == 0;
    // Saved at once, since unlink() may change errno. It comes from link() only if written is
    // true, which is why the test below asks for both.
    const int linkError = errno;
    ::unlink(temp.constData());
    if (linked)
        return key;
    if (written && linkError == EEXIST) {
        if (std::optional<QByteArray> theirs = readKey())
            return *theirs;
    }
    throw std::runtime_error("Schlüsseldatei kann nicht geschrieben werden: " + keyFilePath().toStdString());
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

QString keyFilePath()
{
    return configFolder() + QStringLiteral("/db_ini.key");
}

bool isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(protectedMarker));
}

QString protectSecret(const QString &plain)
{
    initSodium();
    const QByteArray key = readOrCreateKey();
    const QByteArray message = plain.toUtf8();
    // With a 24-byte nonce and a 16-byte MAC, a password of 8 UTF-8 bytes seals to 48 bytes, or 64
    // base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    // The key is reused, so each call needs a fresh nonce. Sealing the same text twice therefore
    // gives different results. The nonce is not secret and is stored in front, where opening finds
    // it.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, bytes(message),
                          static_cast<unsigned long long>(message.size()), out, bytes(key));
    return QLatin1String(protectedMarker) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> unprotectSecret(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    initSodium();
    const std::optional<QByteArray> key = readKey();
    if (!key)
        return std::nullopt;
    // sizeof counts the marker's terminating zero, so one is taken off to skip just its
    // characters. A stray character makes decoding fail instead of being passed over.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof protectedMarker) - 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &sealed = decoded.decoded;
    // Must precede the subtraction below, which would otherwise give a negative size. Exactly 40
    // bytes is valid and opens to an empty secret.
    if (!decoded || sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    QByteArray message(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    const unsigned char *in = bytes(sealed);
    // Checks the MAC before decrypting: another key or a changed byte ends in nullopt, not in
    // garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), in + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), in,
                                   bytes(*key)) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}

} // namespace platform
