#include "save_dialog.h"

#include "platform/messages.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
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
    QFileDialog files(parent);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    // The labels are shown as they are; the pattern in the last brackets is
    // what the dialog filters with ("Text CSV (.csv)" names none of its own).
    files.setOption(QFileDialog::HideNameFilterDetails);
    // The command asks itself, for the name it will really write (an
    // extension may still be added to the typed one).
    files.setOption(QFileDialog::DontConfirmOverwrite);
    QList<int> offered;
    for (int i : dialog.Filters)
        if (i >= 1 && i <= TSaveDialog::filter_labels.size())
            offered << i;
    if (offered.isEmpty())
        offered = {1};
    QStringList filters, labels;
    for (int i : offered) {
        labels << TSaveDialog::filter_labels.at(i - 1);
        filters << TSaveDialog::filter_labels.at(i - 1) + QStringLiteral(" (") +
                       TSaveDialog::filter_patterns.at(i - 1) + QLatin1Char(')');
    }
    files.setNameFilters(filters);
    const int index = offered.contains(dialog.FilterIndex) ? dialog.FilterIndex : offered.first();
    files.selectNameFilter(filters.at(offered.indexOf(index)));
    if (!dialog.FileName.isEmpty())
        files.selectFile(dialog.FileName);
    QComboBox *kodierung = nullptr;
    if (dialog.KodierungAnbieten) {
        // The platform's own dialog takes no field of ours: the code page is
        // chosen in the same dialog as the name.
        files.setOption(QFileDialog::DontUseNativeDialog);
        if (auto *grid = qobject_cast<QGridLayout *>(files.layout())) {
            kodierung = new QComboBox(&files);
            kodierung->setObjectName(QStringLiteral("cmb_kodierung"));
            kodierung->addItem(QStringLiteral("Windows-1252 (ältere Tabellenprogramme)"));
            kodierung->addItem(QStringLiteral("UTF-8 (alle Namen, etwa Łukasz oder Петров)"));
            kodierung->setCurrentIndex(dialog.Utf8 ? 1 : 0);
            auto *label = new QLabel(QStringLiteral("&Kodierung:"), &files);
            label->setBuddy(kodierung);
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0);
            grid->addWidget(kodierung, row, 1);
        }
    }
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return false;
    if (kodierung)
        dialog.Utf8 = kodierung->currentIndex() == 1;
    dialog.FileName = files.selectedFiles().constFirst();
    // With the details hidden the dialog names the chosen type by its label.
    const QString chosen = files.selectedNameFilter();
    qsizetype at = labels.indexOf(chosen);
    if (at < 0)
        at = filters.indexOf(chosen);
    dialog.FilterIndex = at < 0 ? index : offered.at(at);
    return true;
}

} // namespace

bool TSaveDialog::Execute(QWidget *parent)
{
    if (!Filters.isEmpty() && !Filters.contains(FilterIndex))
        FilterIndex = m_letzte.value(Filters, Filters.first());
    const bool ok = m_runner ? m_runner(parent, *this) : runFileDialog(parent, *this);
    if (ok && Filters.contains(FilterIndex))
        m_letzte.insert(Filters, FilterIndex);
    return ok;
}
