#pragma once
// The one service through which every message box of the program goes. It takes the Windows
// MB_* style bits and gives the Windows button codes, so that the lower layers (through the
// platform hook) and the windows speak the same language. Tests queue answers instead of boxes.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hooks.h"

namespace app {

namespace box = platform::box;

class message_boxes {
  public:
    // One box as asked for; texts as shown.
    struct request {
        QString message;
        QString title;
        int style = 0;
    };

    // Shows a modal box owned by no window and returns the button code (0 on failure). From a
    // thread other than the UI thread, the box is shown on the UI thread and this call waits.
    static int show(const QString& message, const QString& title, int style);
    // The hook form: GBK texts.
    static int show_gbk(std::uintptr_t owner, const std::string& message, const std::string& title,
                        int style);

    // The system's two common boxes: information with OK under "信息：", and a question with Yes
    // and No under "提醒" (no icon). The question gives true for Yes.
    static void inform(const QString& message);
    static bool ask(const QString& message);

    // For tests: the next box is not shown but answered with `code`; answers are used in order.
    static void setNextAnswer(int code);
    // The boxes answered from the queue since the last call, oldest first.
    static std::vector<request> takeRequests();
};

}  // namespace app
