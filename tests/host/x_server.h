#pragma once
// A private X server for a child run of a test, a window manager on it, the few X requests the tests make as
// a window manager would, and the user's clicks and keys as the X server takes them from its devices.
#include "../support/test_time.h"

#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace darnovi::test {

struct Xvfb {
    QProcess process;
    QString display;

    // `options`: the screen and what else the test wants of the server. Always without GLX: the program then
    // draws in software, and the server does not spend seconds setting up its own GL for every client on a
    // busy machine.
    bool start(const QStringList& options) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        process.setProgram(xvfb);
        process.setArguments(QStringList{"-displayfd", QString::number(fds[1])} + options +
                             QStringList{"-nolisten", "tcp", "-extension", "GLX"});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
        process.start();
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.isEmpty()) return false;
        display = ":" + QString::fromLatin1(number);
        return true;
    }
    ~Xvfb() {
        process.terminate();
        process.waitForFinished(scaledMs(3000));
    }
};

// A window manager (openbox) on a display, for as long as this lives.
struct WindowManager {
    QProcess process;

    // False when there is no openbox, or it did not take the display within `ms`.
    bool start(const QString& display, int ms = scaledMs(20000)) {
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (openbox.isEmpty()) return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(openbox, {"--sm-disable"});
        if (!process.waitForStarted()) return false;
        // It has taken the display once the root window names it (_NET_SUPPORTING_WM_CHECK).
        xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t check = [&] {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, std::strlen("_NET_SUPPORTING_WM_CHECK"), "_NET_SUPPORTING_WM_CHECK"),
                nullptr);
            const xcb_atom_t a = r ? r->atom : 0;
            std::free(r);
            return a;
        }();
        bool running = false;
        QElapsedTimer t;
        t.start();
        while (!running && t.elapsed() < ms && process.state() == QProcess::Running) {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            running = p && xcb_get_property_value_length(p) >= 4;
            std::free(p);
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        xcb_disconnect(c);
        return running;
    }
    ~WindowManager() {
        process.terminate();
        process.waitForFinished(scaledMs(3000));
    }
};

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

// What a window manager sends when the user closes a window. Returns once the X server has taken the message:
// the server drops what it has not read yet of a connection that closes, so a caller that disconnects right
// after a mere flush may have sent nothing.
inline void sendDeleteWindow(xcb_connection_t* c, xcb_window_t window) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The user's own input as the X server takes it from its devices (the XTEST extension's FakeInput): the
// window manager sees it as it sees a real click or key. `type` is the X event (2 key press, 3 key release,
// 4 button press, 5 button release, 6 motion to `x`, `y` on the root window), `detail` the key code or
// button.
inline void fakeInput(xcb_connection_t* c, uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0) {
    static xcb_extension_t xtest{"XTEST", 0};
    struct {
        uint8_t major, minor;
        uint16_t length;
        uint8_t type, detail;
        uint8_t pad0[2];
        uint32_t time;
        uint32_t root;
        uint8_t pad1[8];
        int16_t rootX, rootY;
        uint8_t pad2[7];
        uint8_t device;
    } request{};
    static_assert(sizeof(request) == 36);
    request.type = type;
    request.detail = detail;
    request.time = XCB_CURRENT_TIME;
    request.root = type == 6 ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
    request.rootX = x;
    request.rootY = y;
    iovec parts[3];  // xcb's own two leading parts, then the request
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    const xcb_protocol_request_t protocol{1, &xtest, 2 /* FakeInput */, 1};
    xcb_send_request(c, 0, parts + 2, &protocol);
    xcb_flush(c);
}

// Whether the server has the XTEST extension that fakeInput needs.
inline bool hasFakeInput(xcb_connection_t* c) {
    const char* name = "XTEST";
    xcb_query_extension_reply_t* r =
        xcb_query_extension_reply(c, xcb_query_extension(c, std::strlen(name), name), nullptr);
    const bool present = r && r->present;
    std::free(r);
    return present;
}

// A click of the left button at `x`, `y` on the root window, as the user makes it.
inline void fakeClick(xcb_connection_t* c, int x, int y) {
    fakeInput(c, 6, 0, int16_t(x), int16_t(y));
    fakeInput(c, 4, 1);
    fakeInput(c, 5, 1);
}

// The key code that types `keysym` in the server's keyboard map (0 when none does).
inline uint8_t keyCodeOf(xcb_connection_t* c, uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    uint8_t found = 0;
    for (int k = 0; k < count * map->keysyms_per_keycode && !found; ++k)
        if (syms[k] == keysym) found = uint8_t(setup->min_keycode + k / map->keysyms_per_keycode);
    std::free(map);
    return found;
}

// A press and release of the key that types `keysym` (0xff1b: Escape), as the user types it.
inline bool fakeKey(xcb_connection_t* c, uint32_t keysym) {
    const uint8_t code = keyCodeOf(c, keysym);
    if (!code) return false;
    fakeInput(c, 2, code);
    fakeInput(c, 3, code);
    return true;
}

// Whether every button of the pointer is up as the server has it: a click's release has been handed on to
// its window (a window manager holds a click's press, and what follows it, until it has let it go).
inline bool pointerButtonsUp(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    const bool up = r && !(r->mask & buttons);
    std::free(r);
    return up;
}

// The window that has the keyboard.
inline xcb_window_t inputFocus(xcb_connection_t* c) {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t w = r ? r->focus : 0;
    std::free(r);
    return w;
}

// Whether `window` is `ancestor` or lies inside it.
inline bool isWithin(xcb_connection_t* c, xcb_window_t window, xcb_window_t ancestor) {
    for (int depth = 0; window && depth < 16; ++depth) {
        if (window == ancestor) return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return false;
        window = tree->parent == tree->root ? 0 : tree->parent;
        std::free(tree);
    }
    return false;
}

}  // namespace darnovi::test
