#pragma once
// The Qt side of the hooks through which the lower layers reach the GUI.

#include <vector>

#include "platform/hooks.h"

namespace app {

// Installs the event pump, the message-box service and the window lister; on the UI thread, the
// one whose events the pump runs.
void install_platform_hooks();
// Removes them again (before the application object goes away).
void remove_platform_hooks();

// The desktop's top-level windows: from X11 on an X11 desktop, else the program's own windows.
std::vector<platform::top_level_window> list_windows();

}  // namespace app
