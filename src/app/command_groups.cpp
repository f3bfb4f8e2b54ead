#include "command_groups.h"

#include "admin/admin_commands.h"
#include "app/sicherung_befehle.h"
#include "masterdata/import_commands.h"
#include "masterdata/masterdata_commands.h"
#include "output/export_commands.h"
#include "output/report_commands.h"

namespace command_groups {

void install(CommandHost &host)
{
    export_commands::install(host);
    report_commands::install(host);
    masterdata_commands::install(host);
    admin_commands::install(host);
    sicherung_befehle::install(host);
    import_commands::install(host);
}

} // namespace command_groups
