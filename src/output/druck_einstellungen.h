#pragma once

// What the printing of letters, envelopes and labels remembers for this
// user: the sender line of window envelopes, the printer's offset, the
// label sheet and start position chosen last, the envelope format.

#include <QString>

namespace druck_einstellungen {

struct Einstellungen
{
    // "Anna und Max Müller · Hauptstraße 1 · 12345 Berlin"; the sender's
    // block on a letter is its parts one per line.
    QString absender;
    QString absenderLand = QStringLiteral("Deutschland");
    // Everything printed on labels moves this far right and down (negative:
    // left and up), for a printer that does not put the page where it should.
    double versatzRechtsMm = 0;
    double versatzUntenMm = 0;
    QString bogen = QStringLiteral("Gastwerk Standard");
    int start = 1;
    QString umschlag = QStringLiteral("DL");
};

// The largest offset a printer needs, either way; a value beyond it (or no
// number at all) moves the labels off their sheet.
inline constexpr double groessterVersatzMm = 20;
bool versatzGueltig(double mm);

// The file they are kept in (an INI file beside the program's others).
QString ablage();
Einstellungen laden();
// False with the reason in fehler when the file cannot be written.
bool speichern(const Einstellungen &e, QString *fehler = nullptr);

// The parts of the sender line ("·" or "," between them), one per line.
QStringList absenderZeilen(const QString &absender);

} // namespace druck_einstellungen
