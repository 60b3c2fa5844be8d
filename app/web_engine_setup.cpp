#include "app/web_engine_setup.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace app {
namespace {

bool has_flag(const std::string& flags, const std::string& flag) {
    std::istringstream words(flags);
    std::string word;
    while (words >> word) {
        if (word == flag) {
            return true;
        }
    }
    return false;
}

void add_flag(std::string& flags, const std::string& flag) {
    if (!has_flag(flags, flag)) {
        flags += flags.empty() ? flag : " " + flag;
    }
}

}  // namespace

void prepare_web_engine() {
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? given : "";
    add_flag(flags, "--disable-gpu");
    if (geteuid() == 0) {
        add_flag(flags, "--no-sandbox");
    }
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    // A login page needs no GPU: drawn in software, the program never loads the OpenGL stack
    // (some 50 MB resident from its start). A user's own choice of either setting stands.
    setenv("QT_QUICK_BACKEND", "software", 0);
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace app
