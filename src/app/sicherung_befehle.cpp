#include "sicherung_befehle.h"

#include "app/command_host.h"
#include "db/main_dm.h"
#include "db/sicherung.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/sharing.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>

namespace sicherung_befehle {
namespace {

QString waehlen(QWidget *parent, bool speichern)
{
    const QString filter = QStringLiteral("Sicherung (*.sql);;Alle Dateien (*)");
    return speichern ? dlg::saveFile(parent, QStringLiteral("Datenbank sichern"), QStringLiteral("sicherung.sql"), filter)
                     : dlg::openFile(parent, QStringLiteral("Datenbank wiederherstellen"), QString(), filter);
}

// The login of the session: the program's own connection knows it whole,
// with the port and the TLS authority of a server reached through an
// invitation, so the tools reach the server the program works on.
DbSettings sitzung()
{
    DbSettings settings;
    if (dm_main) {
        const QSqlDatabase db = dm_main->db_connection();
        settings.user = db.userName();
        settings.pwd = db.password();
        settings.name = db.databaseName();
        settings.server = sharing::serverOf(db.hostName());
        settings.port = db.port() > 0 ? db.port() : sharing::portFor(settings.server);
        for (const QString &option : db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (option.trimmed().startsWith(QLatin1String("SSL_CA=")))
                settings.ca = option.trimmed().mid(7);
        if (settings.ca.isEmpty())
            settings.ca = sharing::caFor(settings.server);
    }
    return settings;
}

// Runs work with a modal progress window; its Abbrechen stops the tool.
bool mitFortschritt(CommandHost &form, const QString &title, int helpContext,
                    const std::function<bool(const sicherung::Fortschritt &)> &work)
{
    dlg::Request request;
    request.parent = form.dialogParent();
    request.objectName = QStringLiteral("dlg_fortschritt");
    request.caption = title;
    request.helpContext = helpContext;
    request.label = title + QStringLiteral(" …");
    request.cancelText = QStringLiteral("Abbrechen");
    request.autoClose = false;
    request.autoReset = false;
    request.maximum = 0;
    request.minimumWidth = 380;
    const std::unique_ptr<dlg::Progress> window = dlg::progress(request);
    const sicherung::Fortschritt fortschritt = [&](qint64 done, qint64 total) {
        if (total > 0) {
            window->setRange(0, 1000);
            window->setValue(int(done * 1000 / total));
        }
        window->setLabel(QStringLiteral("%1 … %2 MB").arg(title).arg(double(done) / 1e6, 0, 'f', 1));
        QApplication::processEvents();
        return !window->wasCanceled();
    };
    return work(fortschritt);
}

} // namespace

void install(CommandHost &form)
{
    form.setCommand(QStringLiteral("act_sichern"), [&form] { act_sichernExecute(form); });
    form.setCommand(QStringLiteral("act_wiederherstellen"), [&form] { act_wiederherstellenExecute(form); });
}

void act_sichernExecute(CommandHost &form)
{
    const QString file = waehlen(form.dialogParent(), true);
    if (file.isEmpty())
        return;
    const DbSettings settings = sitzung();
    QString error;
    const bool ok = mitFortschritt(form, QStringLiteral("Datenbank sichern"), sichern_help_context,
                                   [&](const sicherung::Fortschritt &fortschritt) {
                                       return sicherung::sichern(settings, settings.name, file, &error, fortschritt);
                                   });
    if (ok)
        msg::information(sicherung::gesichert(settings.name, file));
    else if (error == sicherung::abgebrochen())
        msg::information(error);
    else
        msg::error(error);
}

void act_wiederherstellenExecute(CommandHost &form)
{
    // Open cards hold rows of the database that is about to be replaced.
    if (form.mdiArea() && !form.mdiArea()->subWindowList().isEmpty()) {
        msg::warning(QStringLiteral("Bitte zuerst alle Karteikarten schliessen."));
        return;
    }
    const QString file = waehlen(form.dialogParent(), false);
    if (file.isEmpty())
        return;
    const DbSettings settings = sitzung();
    const QString &schema = settings.name;
    QString error;
    sicherung::Ziel ziel;
    if (!sicherung::vorbereiten(file, &error) || !sicherung::ziel(settings, schema, &ziel, &error)) {
        msg::error(error + QStringLiteral(" Nichts wiederhergestellt, die Datenbank %1 ist unverändert.").arg(schema));
        return;
    }
    // What restores killed half-way left behind is named, and removed on a yes.
    QList<sicherung::Rest> reste;
    if (sicherung::reste(settings, schema, &reste, &error) && !reste.isEmpty() &&
        msg::confirm(sicherung::resteFrage(reste))) {
        QList<sicherung::Rest> entfernt;
        if (!sicherung::aufraeumen(settings, schema, &entfernt, &error))
            msg::error(error);
    }
    error.clear();
    // A database with guests is only replaced after a second yes.
    if (ziel.objekte > 0 && (!msg::confirm(sicherung::ersetzenFrage(schema, ziel.gaeste)) ||
                             (ziel.gaeste > 0 && !msg::confirm(sicherung::ersetzenZweiteFrage(schema, ziel.gaeste))))) {
        msg::information(sicherung::abgebrochen());
        return;
    }
    const bool ok = mitFortschritt(form, QStringLiteral("Datenbank wiederherstellen"), wiederherstellen_help_context,
                                   [&](const sicherung::Fortschritt &fortschritt) {
                                       return sicherung::wiederherstellen(settings, schema, file, &error, fortschritt);
                                   });
    if (ok)
        msg::information(sicherung::wiederhergestellt(schema, file));
    else if (error == sicherung::abgebrochen())
        msg::information(error);
    else
        msg::error(error);
}

} // namespace sicherung_befehle
