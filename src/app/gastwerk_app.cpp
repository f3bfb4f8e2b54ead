#include "gastwerk_app.h"

#include "db/app_error.h"
#include "platform/messages.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

QString app_exception_text(const QString &error)
{
    return error + QStringLiteral(". Es ist ein Fehler in der Applikation aufgetreten. ") +
           QStringLiteral("Programm wird beendet.");
}

void AppException(const QString &error)
{
    msg::error(app_exception_text(error));
}

void AppException(const QString &error, const QString &details)
{
    if (details.isEmpty())
        msg::error(app_exception_text(error));
    else
        msg::error(app_exception_text(error), details);
}

QString error_details(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->details();
    return {};
}

QString error_text(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}

QString unknown_error_text()
{
    return QStringLiteral("Es ist ein nicht abgefangener Fehler aufgetreten");
}

GastwerkApp::GastwerkApp(int &argc, char **argv) : QApplication(argc, argv) {}

bool GastwerkApp::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool GastwerkApp::loadGermanTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder))
        return false;
    installTranslator(translator.get());
    translator.release()->setParent(this);
    return true;
}
