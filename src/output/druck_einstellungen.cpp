#include "druck_einstellungen.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>
#include <utility>

namespace druck_einstellungen {

bool versatzGueltig(double mm)
{
    return std::isfinite(mm) && std::abs(mm) <= groessterVersatzMm;
}

QString ablage()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quenbrik/gastwerk_druck.conf");
}

Einstellungen laden()
{
    const QSettings s(ablage(), QSettings::IniFormat);
    Einstellungen e;
    e.absender = s.value(QStringLiteral("absender"), e.absender).toString();
    e.absenderLand = s.value(QStringLiteral("absender_land"), e.absenderLand).toString();
    // The file may have been edited by hand: an offset past the sheet counts
    // as none rather than printing every label beside its cell.
    for (auto [schluessel, wert] :
         {std::pair{"versatz_rechts_mm", &e.versatzRechtsMm}, std::pair{"versatz_unten_mm", &e.versatzUntenMm}}) {
        const double mm = s.value(QLatin1String(schluessel), 0).toDouble();
        *wert = versatzGueltig(mm) ? mm : 0;
    }
    e.bogen = s.value(QStringLiteral("bogen"), e.bogen).toString();
    e.start = std::max(1, s.value(QStringLiteral("start"), 1).toInt());
    e.umschlag = s.value(QStringLiteral("umschlag"), e.umschlag).toString();
    return e;
}

bool speichern(const Einstellungen &e, QString *fehler)
{
    QSettings s(ablage(), QSettings::IniFormat);
    s.setValue(QStringLiteral("absender"), e.absender);
    s.setValue(QStringLiteral("absender_land"), e.absenderLand);
    s.setValue(QStringLiteral("versatz_rechts_mm"), e.versatzRechtsMm);
    s.setValue(QStringLiteral("versatz_unten_mm"), e.versatzUntenMm);
    s.setValue(QStringLiteral("bogen"), e.bogen);
    s.setValue(QStringLiteral("start"), e.start);
    s.setValue(QStringLiteral("umschlag"), e.umschlag);
    s.sync();
    if (s.status() == QSettings::NoError)
        return true;
    if (fehler)
        *fehler = QStringLiteral("Die Druckeinstellungen können nicht gespeichert werden: %1 kann nicht geschrieben "
                                 "werden (Datenträger voll oder schreibgeschützt?).")
                      .arg(QDir::toNativeSeparators(ablage()));
    return false;
}

QStringList absenderZeilen(const QString &absender)
{
    static const QRegularExpression trenner(QStringLiteral("\\s*[·,|]\\s*"));
    QStringList zeilen;
    for (const QString &z : absender.split(trenner, Qt::SkipEmptyParts))
        if (!z.trimmed().isEmpty())
            zeilen << z.trimmed();
    return zeilen;
}

} // namespace druck_einstellungen
