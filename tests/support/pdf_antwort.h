#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>

// The PDF export dialog ("dlg_pdf_export") answered as a user would: the
// name it suggested, then the file typed, the sheets (von 0: all) and
// whether to open the file afterwards.
struct PdfAntwort
{
    QString datei;
    int von = 0;
    int bis = 0;
    bool oeffnen = false;
};

// Fills dialog with antwort and confirms it; vorschlag gets the name it
// suggested. Any other dialog is cancelled.
inline int answerPdfExport(QDialog &dialog, const PdfAntwort &antwort, QString *vorschlag = nullptr)
{
    auto *datei = dialog.findChild<QLineEdit *>(QStringLiteral("edt_datei"));
    if (dialog.objectName() != QLatin1String("dlg_pdf_export") || !datei)
        return QDialog::Rejected;
    if (vorschlag)
        *vorschlag = datei->text();
    datei->setText(antwort.datei);
    if (antwort.von > 0) {
        dialog.findChild<QRadioButton *>(QStringLiteral("rb_seiten"))->setChecked(true);
        dialog.findChild<QSpinBox *>(QStringLiteral("spn_von"))->setValue(antwort.von);
        dialog.findChild<QSpinBox *>(QStringLiteral("spn_bis"))->setValue(antwort.bis);
    }
    dialog.findChild<QCheckBox *>(QStringLiteral("chk_oeffnen"))->setChecked(antwort.oeffnen);
    return QDialog::Accepted;
}
