#pragma once
// What the screenshot tools (<domain>_screens <scenario> <out.png>) share: their arguments, the sign-in that
// opens the dashboard, finding and clicking items by object name, and saving the window's picture.
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <cstdio>
#include <optional>

#include "app_test_env.h"

namespace darnovi::test {

struct ScreenArgs {
    QString scenario;
    QString out;
};

// The scenario and the picture's path; none (the usage printed) when they are missing.
inline std::optional<ScreenArgs> screenArgs(int argc, char** argv, const char* tool) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <scenario> <out.png>\n", tool);
        return std::nullopt;
    }
    return ScreenArgs{QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2])};
}

// Signed in an hour ago with the PIN "1234" set and asked for: the start-up gate opens the dashboard.
inline void signInToDashboard(AppTestEnv& env) {
    env.signInDemo();
    QCoro::waitFor(securitySet(env.secure(), "pi", generateMd5("1234")));
    env.prefs().saveAskPin();
    env.prefs().saveLastTime(QDateTime::currentMSecsSinceEpoch() - 3600LL * 1000);
}

// The first object below `root` named `name`, waited for up to `ms`; null when it did not come.
inline QObject* waitForChild(QQuickItem* root, const char* name, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < darnovi::test::scaledMs(ms)) {
        if (QObject* o = root->findChild<QObject*>(name)) return o;
        QTest::qWait(50);
    }
    return nullptr;
}

// A click in the middle of the item named `name`, when there is one.
inline void clickChild(QQuickWindow& window, QQuickItem* root, const char* name) {
    auto* item = qobject_cast<QQuickItem*>(root->findChild<QObject*>(name));
    if (item)
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          item->mapToScene(item->boundingRect().center()).toPoint());
}

// Saves the window's picture to `out` and prints the path: the tool's exit code.
inline int saveShot(QQuickWindow& window, const QString& out) {
    const QImage image = window.grabWindow();
    if (image.isNull() || !image.save(out)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}

}  // namespace darnovi::test
