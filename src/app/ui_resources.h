#pragma once

// Registers the bundled pictures (splash, command icons) under ":/". The
// resources live in a static library, so the linker keeps them only when
// something calls this.
void init_ui_resources();
