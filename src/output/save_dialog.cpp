#include "save_dialog.h"

#include <QFileDialog>

const QStringList TSaveDialog::filter_labels = {
    QStringLiteral("Tabulator getrent (*.tab)"), QStringLiteral("Textdatei (*.txt)"), QStringLiteral("Text CSV (.csv)"),
    QStringLiteral("Alle Dateien (*.*)"),        QStringLiteral("XML-Datei (*.xml)"),
};
const QStringList TSaveDialog::filter_patterns = {
    QStringLiteral("*.tab"), QStringLiteral("*.txt"), QStringLiteral("*.csv"),
    QStringLiteral("*"),     QStringLiteral("*.xml"),
};

namespace {

bool runFileDialog(QWidget *parent, TSaveDialog &dialog)
{
    QFileDialog files(parent);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    // The labels are shown as they are; the pattern in the last brackets is
    // what the dialog filters with ("Text CSV (.csv)" names none of its own).
    files.setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (qsizetype i = 0; i < TSaveDialog::filter_labels.size(); ++i)
        filters << TSaveDialog::filter_labels.at(i) + QStringLiteral(" (") + TSaveDialog::filter_patterns.at(i) +
                       QLatin1Char(')');
    files.setNameFilters(filters);
    const int index = std::clamp(dialog.FilterIndex, 1, int(filters.size()));
    files.selectNameFilter(filters.at(index - 1));
    if (!dialog.FileName.isEmpty())
        files.selectFile(dialog.FileName);
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return false;
    dialog.FileName = files.selectedFiles().constFirst();
    // With the details hidden the dialog names the chosen type by its label.
    const QString chosen = files.selectedNameFilter();
    qsizetype at = TSaveDialog::filter_labels.indexOf(chosen);
    if (at < 0)
        at = filters.indexOf(chosen);
    dialog.FilterIndex = at < 0 ? index : int(at) + 1;
    return true;
}

} // namespace

bool TSaveDialog::Execute(QWidget *parent)
{
    return m_runner ? m_runner(parent, *this) : runFileDialog(parent, *this);
}
