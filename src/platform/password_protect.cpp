#include "password_protect.h"

#include "paths.h"

#include <QByteArray>
#include <QFile>

#include <sodium.h>

#include <stdexcept>

namespace platform {
namespace {

void initSodium()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium kann nicht initialisiert werden");
}

QByteArray readKey()
{
    QFile file(keyFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = file.readAll();
    return key.size() == crypto_secretbox_KEYBYTES ? key : QByteArray();
}

QByteArray readOrCreateKey()
{
    QByteArray key = readKey();
    if (!key.isEmpty())
        return key;
    key.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    QFile file(keyFilePath());
    // Permissions are narrowed before a single key byte is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(key) != key.size() || !file.flush())
        throw std::runtime_error("Schlüsseldatei kann nicht geschrieben werden: " + keyFilePath().toStdString());
    return key;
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
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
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
    const QByteArray key = readKey();
    if (key.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof protectedMarker) - 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &sealed = decoded.decoded;
    if (!decoded || sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    QByteArray message(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    const unsigned char *in = bytes(sealed);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), in + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), in,
                                   bytes(key)) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}

} // namespace platform
