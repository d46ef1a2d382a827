#pragma once
// A private X server for a child run of a test, and the few X requests the tests make as a window manager
// would.
#include "../support/test_time.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>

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

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

// What a window manager sends when the user closes a window.
inline void sendDeleteWindow(xcb_connection_t* c, xcb_window_t window) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

}  // namespace darnovi::test
