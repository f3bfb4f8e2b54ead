#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

// The main window's one file-save dialog for the text and XML exports. It
// lives as long as the window, so the file type chosen last (or set by the
// XML export) is preselected the next time.
class TSaveDialog
{
public:
    // The five file types as shown, in order; FilterIndex counts from 1.
    static const QStringList filter_labels;
    static const QStringList filter_patterns;

    int FilterIndex = 1;
    QString FileName;
    // The file types this command offers, by filter index, in their order:
    // each command shows its own types only.
    QList<int> Filters{1, 2, 3, 4, 5};

    // Whether the dialog offers the choice of the text's code (the text
    // exports), and the choice: UTF-8, else Windows-1252.
    bool KodierungAnbieten = false;
    bool Utf8 = false;

    // The types of the text exports and of the XML export.
    static const QList<int> text_filters;
    static const QList<int> xml_filters;

    // Offers filters from now on. When FilterIndex is none of them, the type
    // chosen last among them (else the first) is preselected.
    void anbieten(const QList<int> &filters);

    // Shows the dialog; true when the user confirmed a name, FileName and
    // FilterIndex then holding the choice.
    bool Execute(QWidget *parent);

    // The name a save dialog suggests: name in the folder of the file used
    // last (name alone before any was used).
    static QString imOrdner(const QString &letzte, const QString &name);
    // A stored name (an event, a guest) made fit to name a file: no folder
    // separators, no characters a file system refuses, no point (the
    // extension is added); sonst when nothing is left.
    static QString dateiname(QString name, const QString &sonst);
    // True when path may be written: no such file, or the user agreed to
    // "Die Datei X existiert bereits. Soll sie überschrieben werden?".
    // Asked for the name that will really be written, extension included.
    static bool ueberschreiben(const QString &path);

private:
    QMap<QList<int>, int> m_letzte;
};
