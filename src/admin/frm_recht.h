#pragma once

#include "masterdata/stamm_dlg.h"

// The table of the rights editor: every rolle row but the version rows,
// stored as typed (neither name nor level is checked or changed).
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
};
