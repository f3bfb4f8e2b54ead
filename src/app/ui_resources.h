#pragma once

#include <QIcon>
#include <QString>

// Registers the bundled pictures: command icons under ":/icons", the splash picture. The resources live in
// a static library, so the linker keeps them only when something calls this.
void init_ui_resources();

// The command icon name: the bitmaps ":/icons/16|32/<name>-symbolic.png"
// drawn from ":/icons/<name>-symbolic.svg" (scripts/render-pictures). The
// files are read when the icon is first drawn or asked about.
QIcon command_icon(const QString &name);

// The program's icon at the sizes window systems ask for, as bitmaps drawn
// from ":/gastwerk.svg" (the SVG plugin would cost the start several ms).
QIcon program_icon();
