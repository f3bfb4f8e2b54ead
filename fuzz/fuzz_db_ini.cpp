#include "db/db_ini.h"
#include "fuzz_common.h"
#include "platform/messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

class Silent : public msg::MessageService
{
public:
    msg::Answer show(msg::Kind, const QString &) override { return msg::Answer::No; }
};

Silent silent;
std::unique_ptr<QTemporaryDir> home;
QString iniFile;

} // namespace

// The key file of protected passwords lives in a home of its own, never the
// user's.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toUtf8());
    qputenv("XDG_DATA_HOME", (home->path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toUtf8());
    iniFile = home->filePath(QStringLiteral("DB.ini"));
    msg::setService(&silent);
    return 0;
}

// The DB.ini reader on any file: it reads or refuses, and what it reads is
// what the last line of each key in section DB says.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile f(iniFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    DbSettings settings;
    settings.user = QStringLiteral("unberührt");
    const int result = db_ini::get_db(iniFile, settings);
    FUZZ_CHECK(result == 0 || result == -1, fuzzText(data, size));
    if (result == -1)
        FUZZ_CHECK(settings.user == QStringLiteral("unberührt"), fuzzText(data, size));
    // Whatever was read stays one line: nothing can smuggle a second key in.
    for (const QString &value : {settings.user, settings.name, settings.server})
        FUZZ_CHECK(!value.contains(QLatin1Char('\n')), value);
    return 0;
}
