#include "app/x11_windows.h"

#ifdef VELKORA_HAVE_X11

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <memory>

namespace app {
namespace {

// A window may vanish while it is being read; its errors must not end the program.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

struct property {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

property read_property(Display* display, Window window, Atom name, Atom type) {
    property result;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, LONG_MAX / 4, False, type, &result.type,
                           &result.format, &result.count, &remaining, &data) == Success) {
        result.data.reset(data);
    }
    return result;
}

std::string text_property(Display* display, Window window, Atom name, Atom type) {
    const property value = read_property(display, window, name, type);
    if (!value.data || value.format != 8) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(value.data.get()), value.count);
}

// WM_NAME in its legacy encoding, Latin-1, as UTF-8.
std::string latin1_to_utf8(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<Window> top_level_windows(Display* display, Window root) {
    const property clients =
        read_property(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW);
    if (clients.data && clients.format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(clients.data.get());
        return std::vector<Window>(ids, ids + clients.count);
    }
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

x11_window describe(Display* display, Window window) {
    x11_window record;
    record.handle = window;
    XWindowAttributes attributes;
    record.visible =
        XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    const property pid =
        read_property(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
    if (pid.data && pid.format == 32 && pid.count == 1) {
        record.process_id =
            static_cast<std::uint32_t>(*reinterpret_cast<const unsigned long*>(pid.data.get()));
    }
    record.title = text_property(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                 XInternAtom(display, "UTF8_STRING", False));
    if (record.title.empty()) {
        record.title = latin1_to_utf8(text_property(display, window, XA_WM_NAME, XA_STRING));
    }
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class) {
            record.class_name = hint.res_class;
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return record;
}

}  // namespace

std::optional<std::vector<x11_window>> list_x11_windows() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return std::nullopt;
    }
    const auto previous = XSetErrorHandler(ignore_error);
    std::vector<x11_window> windows;
    for (const Window window : top_level_windows(display, DefaultRootWindow(display))) {
        windows.push_back(describe(display, window));
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return windows;
}

}  // namespace app

#else

namespace app {

std::optional<std::vector<x11_window>> list_x11_windows() {
    return std::nullopt;
}

}  // namespace app

#endif
