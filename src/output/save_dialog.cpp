#include "save_dialog.h"

#include "platform/dialogs.h"
#include "platform/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

const QStringList TSaveDialog::filter_labels = {
    QStringLiteral("Tabulator getrent (*.tab)"), QStringLiteral("Textdatei (*.txt)"), QStringLiteral("Text CSV (.csv)"),
    QStringLiteral("Alle Dateien (*.*)"),        QStringLiteral("XML-Datei (*.xml)"),
};
const QStringList TSaveDialog::filter_patterns = {
    QStringLiteral("*.tab"), QStringLiteral("*.txt"), QStringLiteral("*.csv"),
    QStringLiteral("*"),     QStringLiteral("*.xml"),
};

const QList<int> TSaveDialog::text_filters = {1, 2, 3, 4};
const QList<int> TSaveDialog::xml_filters = {5, 4};

void TSaveDialog::anbieten(const QList<int> &filters)
{
    Filters = filters;
    if (!filters.isEmpty() && !filters.contains(FilterIndex))
        FilterIndex = m_letzte.value(filters, filters.first());
}

QString TSaveDialog::imOrdner(const QString &letzte, const QString &name)
{
    if (letzte.isEmpty())
        return name;
    return QDir(QFileInfo(letzte).absolutePath()).filePath(name);
}

QString TSaveDialog::dateiname(QString name, const QString &sonst)
{
    static const QRegularExpression verboten(QStringLiteral("[/\\\\:*?\"<>|.\\x00-\\x1f]"));
    name.replace(verboten, QStringLiteral("_"));
    name = name.trimmed();
    return name.isEmpty() ? sonst : name;
}

bool TSaveDialog::ueberschreiben(const QString &path)
{
    return !QFileInfo::exists(path) ||
           msg::confirm(QStringLiteral("Die Datei %1 existiert bereits. Soll sie überschrieben werden?")
                            .arg(QDir::toNativeSeparators(path)));
}

namespace {

bool runFileDialog(QWidget *parent, TSaveDialog &dialog)
{
    dlg::Request request;
    request.kind = dlg::Kind::SaveFile;
    request.parent = parent;
    // The labels are shown as they are; the pattern in the last brackets is
    // what the dialog filters with ("Text CSV (.csv)" names none of its own).
    request.filterDetails = false;
    // The command asks itself, for the name it will really write (an
    // extension may still be added to the typed one).
    request.confirmOverwrite = false;
    QList<int> offered;
    for (int i : dialog.Filters)
        if (i >= 1 && i <= TSaveDialog::filter_labels.size())
            offered << i;
    if (offered.isEmpty())
        offered = {1};
    QStringList filters;
    for (int i : offered) {
        filters << TSaveDialog::filter_labels.at(i - 1) + QStringLiteral(" (") +
                       TSaveDialog::filter_patterns.at(i - 1) + QLatin1Char(')');
    }
    request.filter = filters.join(QStringLiteral(";;"));
    const int index = offered.contains(dialog.FilterIndex) ? dialog.FilterIndex : offered.first();
    request.selectedFilter = filters.at(offered.indexOf(index));
    request.proposal = dialog.FileName;
    if (dialog.KodierungAnbieten) {
        // The code page is chosen in the same dialog as the name.
        request.choiceLabel = QStringLiteral("&Kodierung:");
        request.choices = {QStringLiteral("Windows-1252 (ältere Tabellenprogramme)"),
                           QStringLiteral("UTF-8 (alle Namen, etwa Łukasz oder Петров)")};
        request.choice = dialog.Utf8 ? 1 : 0;
    }
    const dlg::Answer answer = dlg::service().show(request);
    if (!answer.accepted || answer.text.isEmpty())
        return false;
    if (dialog.KodierungAnbieten)
        dialog.Utf8 = answer.choice == 1;
    dialog.FileName = answer.text;
    // With the details hidden the dialog names the chosen type by its label.
    const QString chosen = answer.selectedFilter;
    dialog.FilterIndex = index;
    for (int i = 1; i <= TSaveDialog::filter_labels.size(); ++i)
        if (chosen == TSaveDialog::filter_labels.at(i - 1) ||
            chosen == TSaveDialog::filter_labels.at(i - 1) + QStringLiteral(" (") +
                          TSaveDialog::filter_patterns.at(i - 1) + QLatin1Char(')'))
            dialog.FilterIndex = i;
    return true;
}

} // namespace

bool TSaveDialog::Execute(QWidget *parent)
{
    if (!Filters.isEmpty() && !Filters.contains(FilterIndex))
        FilterIndex = m_letzte.value(Filters, Filters.first());
    const bool ok = runFileDialog(parent, *this);
    if (ok && Filters.contains(FilterIndex))
        m_letzte.insert(Filters, FilterIndex);
    return ok;
}
