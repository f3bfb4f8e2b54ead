#pragma once

#include <QIcon>
#include <QString>

// Registers the bundled command icons under ":/icons". The resources live in
// a static library, so the linker keeps them only when something calls this.
void init_ui_resources();

// The command icon name (":/icons/<name>-symbolic.svg"). The drawing is read
// only when the icon is first shown: most commands sit on tabs that are not
// visible at start, and reading all of them would slow the start down. At 16
// and 32 pixels it shows the same picture from pixels rendered while building
// (":/iconpixels"), so that the start needs no SVG rendering at all.
QIcon command_icon(const QString &name);
