#pragma once
// What the embedded browser needs of the process before the QApplication exists.

namespace app {

// Adds the browser engine's start flags to QTWEBENGINE_CHROMIUM_FLAGS (keeping the user's own):
// no GPU (a sign-in page needs none, and virtual displays have none), and no sandbox when the
// process runs as root, where the engine refuses to start with one. Pages are drawn in software
// unless the user's environment says otherwise. Shares the OpenGL contexts as the engine asks.
// Call it before the QApplication is created.
void prepare_web_engine();

}  // namespace app
