#pragma once

#include <QApplication>
#include <QString>

#include <exception>

// The application-wide error handler: the box for an error that a command
// let escape. The text is the error's own, then ". Es ist ein Fehler in der
// Applikation aufgetreten. " and "Programm wird beendet."; the program goes
// on all the same (the command that failed has simply ended), because the
// table editors rely on their rows staying as typed after the box.
QString app_exception_text(const QString &error);
void AppException(const QString &error);
// The same with the server's own text under the box's details.
void AppException(const QString &error, const QString &details);

// The text of any thrown object, as the handlers show it.
QString error_text(const std::exception &e);
// Its details (the server's own text behind a German message), if any.
QString error_details(const std::exception &e);
// What an escaping object without a message is called.
QString unknown_error_text();

// Runs command; whatever it throws ends up in AppException. Every command of
// the program runs through this, so no exception crosses Qt's own frames.
// Returns false when the command failed.
template <typename Command> bool guarded(Command &&command)
{
    try {
        command();
        return true;
    } catch (const std::exception &e) {
        AppException(error_text(e), error_details(e));
    } catch (...) {
        AppException(unknown_error_text());
    }
    return false;
}

// The application object: catches what an event handler still lets escape
// (a handler not wrapped by guarded) and hands it to AppException.
class GastwerkApp : public QApplication
{
    Q_OBJECT

public:
    GastwerkApp(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Loads Qt's own German texts (dialog buttons such as "Abbrechen").
    // False when the translation files are not installed.
    bool loadGermanTranslations();
};
