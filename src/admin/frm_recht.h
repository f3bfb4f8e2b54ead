#pragma once

#include "masterdata/stamm_dlg.h"

class QLabel;

// The table of the rights editor: every rolle row but the version rows. The
// name is stored as typed; the level is one of the three, chosen from a list,
// and a row holding any other text is shown with the warning that it counts
// as "LESEN".
namespace stamm {
StammTabelle tab_recht();
}

// "Rechte bearbeiten": the rolle rows edited in place. Opens tab_recht when
// created and closes it when destroyed; a level typed here counts from the
// user's next start.
class Tfrm_recht : public TStammDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 101;

    explicit Tfrm_recht(QWidget *parent = nullptr);
    ~Tfrm_recht() override;

    // The rows whose level counts as "LESEN" because it is none of the three
    // levels, one line each; hidden when there are none.
    QLabel *lbl_warnung;

private:
    void warnungenZeigen();
};
