#include "registry.h"

#include <QSettings>
#include <QStandardPaths>

namespace platform {
namespace {

// QSettings keeps no empty groups; a key created without values carries this
// marker so that its existence survives a restart.
const QString keyMarker = QStringLiteral(".key");

QString normalised(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (k.startsWith(QLatin1Char('/')))
        k.remove(0, 1);
    return k;
}

#ifdef Q_OS_WIN
std::unique_ptr<QSettings> openStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quenbrik"),
                                       QStringLiteral("gastwerk"));
}
#else
// The file QSettings' native format would pick, but found anew each time:
// QSettings remembers the first config folder it sees for the whole process.
std::unique_ptr<QSettings> openStore()
{
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Quenbrik/gastwerk.conf");
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}
#endif

} // namespace

struct Registry::Private
{
    std::unique_ptr<QSettings> store = openStore();
    QSettings &settings = *store;
};

Registry::Registry() : d(std::make_unique<Private>()) {}

Registry::~Registry() = default;

bool Registry::keyExists(const QString &key) const
{
    const QString k = normalised(key);
    return d->settings.contains(k + QLatin1Char('/') + keyMarker);
}

void Registry::createKey(const QString &key)
{
    if (!keyExists(key))
        d->settings.setValue(normalised(key) + QLatin1Char('/') + keyMarker, true);
}

bool Registry::hasValue(const QString &key, const QString &name) const
{
    return d->settings.contains(normalised(key) + QLatin1Char('/') + name);
}

int Registry::readInteger(const QString &key, const QString &name) const
{
    const QString path = normalised(key) + QLatin1Char('/') + name;
    const QVariant value = d->settings.value(path);
    bool ok = false;
    const int result = value.toInt(&ok);
    if (!value.isValid() || !ok)
        throw RegistryError(QStringLiteral("Ungültiger Wert für '%1'").arg(name).toStdString());
    return result;
}

void Registry::writeInteger(const QString &key, const QString &name, int value)
{
    createKey(key);
    d->settings.setValue(normalised(key) + QLatin1Char('/') + name, value);
}

void Registry::deleteKey(const QString &key)
{
    d->settings.remove(normalised(key));
}

void Registry::sync()
{
    d->settings.sync();
}

} // namespace platform
