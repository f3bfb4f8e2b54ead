#include "person/start.h"

#include "person/person_fenster.h"

#include <QInputDialog>

namespace person {

namespace {

FestWahl &festWahl()
{
    static FestWahl wahl;
    return wahl;
}

QString imDialog(const QStringList &feste)
{
    bool ok = false;
    const QString fest = QInputDialog::getItem(nullptr, PersonFenster::titel, QStringLiteral("Fest:"), feste, 0,
                                               false, &ok);
    return ok ? fest : QString();
}

} // namespace

void setFestWahl(FestWahl wahl)
{
    festWahl() = std::move(wahl);
}

QString festFuerStart(const QStringList &argumente, const QStringList &feste)
{
    if (!argumente.isEmpty()) {
        QString fest = argumente.constFirst();
        if (fest.endsWith(QLatin1String("#DB")))
            fest.chop(3);
        return fest;
    }
    return festWahl() ? festWahl()(feste) : imDialog(feste);
}

} // namespace person
