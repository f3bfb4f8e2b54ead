#include "person/start.h"

#include "person/person_fenster.h"
#include "platform/dialogs.h"

namespace person {

QString festFuerStart(const QStringList &argumente, const QStringList &feste)
{
    if (!argumente.isEmpty()) {
        QString fest = argumente.constFirst();
        if (fest.endsWith(QLatin1String("#DB")))
            fest.chop(3);
        return fest;
    }
    return dlg::pick(nullptr, PersonFenster::titel, QStringLiteral("Fest:"), feste);
}

} // namespace person
