#include "druck_modul.h"

#include "db/app_error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <mutex>

namespace druck_modul {

namespace {

// Beside the program in the build tree, in lib/gastwerk beside its bin
// folder once installed, and where the build put it for tests and
// benchmarks that live in other folders.
QStringList places()
{
    const QString name = QStringLiteral("libgastwerk_druck.so");
    QStringList list;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        list << dir + QLatin1Char('/') + name << dir + QStringLiteral("/../lib/gastwerk/") + name;
    }
#ifdef GASTWERK_DRUCK_BUILD_PATH
    list << QStringLiteral(GASTWERK_DRUCK_BUILD_PATH);
#endif
    return list;
}

} // namespace

const Funktionen &funktionen()
{
    static const Funktionen *loaded = nullptr;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QString &path : places()) {
            if (!QFileInfo::exists(path))
                continue;
            // Stays loaded for the rest of the run: the functions are used
            // from wherever reports are written.
            QLibrary library(path);
            library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            const auto entry = reinterpret_cast<gastwerk_druck_fn>(library.resolve("gastwerk_druck"));
            if (entry) {
                loaded = entry();
                return;
            }
            failure = library.errorString();
        }
        if (failure.isEmpty())
            failure = QStringLiteral("libgastwerk_druck.so fehlt");
    });
    if (!loaded)
        throw AppError(QStringLiteral("Die Druckausgabe kann nicht geladen werden (%1).").arg(failure));
    return *loaded;
}

} // namespace druck_modul
