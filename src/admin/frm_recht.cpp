#include "frm_recht.h"

#include "db/main_dm.h"

namespace stamm {

StammTabelle tab_recht()
{
    return {QStringLiteral("rolle"),
            {},
            {{QStringLiteral("name"), {}, 20, false}, {QStringLiteral("recht"), {}, 20, false}},
            Tdm_main::tab_recht_filter,
            {},
            false};
}

} // namespace stamm

Tfrm_recht::Tfrm_recht(QWidget *parent)
    : TStammDialog({"frm_recht", QStringLiteral("Rechte bearbeiten"), help_context, 393, 435, "btn_recht",
                    QStringLiteral("Schliessen|Fenster Schliessen"), "dbg_recht", "dbn_recht", false},
                   stamm::tab_recht(), parent)
{
    // Unlike the other table editors this window can be resized.
    setMinimumSize(200, 150);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(393, 435);
    setProperty("help_keyword", QStringLiteral("Admin"));
}
