#pragma once

#include "dialogs.h"

namespace dlg {

// Shows every dialog as the platform's own (QFileDialog, QPrintDialog,
// QInputDialog, QProgressDialog) or runs the program's dialog with exec().
class WidgetDialogService : public DialogService
{
public:
    Answer show(const Request &request) override;

private:
    static Answer file(const Request &request);
    static Answer progress(const Request &request);
};

} // namespace dlg
