#include "rechte.h"

namespace rechte {

QStringList disabledActions(const QString &level)
{
    if (level == erweitert)
        return {};
    if (level == schreiben)
        return {QStringLiteral("acm_stimme"), QStringLiteral("acm_nummer"), QStringLiteral("acm_anrede"),
                QStringLiteral("acm_index"),  QStringLiteral("acm_user"),   QStringLiteral("acm_rechte"),
                QStringLiteral("act_db")};
    return {QStringLiteral("acm_neu"),    QStringLiteral("acm_ort"),      QStringLiteral("acm_stimme"),
            QStringLiteral("acm_nummer"), QStringLiteral("acm_anrede"),   QStringLiteral("acm_index"),
            QStringLiteral("acm_user"),   QStringLiteral("acm_loeschen"), QStringLiteral("acm_rechte"),
            QStringLiteral("act_db"),     QStringLiteral("acm_import")};
}

QStringList alwaysDisabledActions()
{
    return {QStringLiteral("acm_pwd"), QStringLiteral("acm_index"), QStringLiteral("acm_user")};
}

bool canWrite(const QString &level)
{
    return level == schreiben || level == erweitert;
}

} // namespace rechte
