// The real program under Xvfb: its window at the screen's density, its exit codes, the arguments reaching
// the application, and Qt's own texts in the program's language.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "child_ending.h"
#include "sanitizer_report.h"
#include "x_server.h"

#include <xcb/xcb.h>

#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using darnovi::test::childEnding;
using darnovi::test::scaledMs;
using darnovi::test::Xvfb;

namespace {

struct WindowInfo {
    xcb_window_t id = 0;
    QRect geometry;
};

// Finds the top-level window titled `title` on the display.
std::optional<WindowInfo> findWindowNow(const QString& display, const QByteArray& title) {
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    std::optional<WindowInfo> found;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (tree) {
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr);
            if (name) {
                const QByteArray value(static_cast<const char*>(xcb_get_property_value(name)),
                                       xcb_get_property_value_length(name));
                xcb_get_window_attributes_reply_t* attrs =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
                const bool mapped = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
                free(attrs);
                if (value == title && mapped) {
                    xcb_get_geometry_reply_t* g =
                        xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
                    if (g) found = WindowInfo{children[i], QRect(g->x, g->y, g->width, g->height)};
                    free(g);
                }
                free(name);
            }
        }
        free(tree);
    }
    xcb_disconnect(c);
    return found;
}

// The same, but never stuck: a busy X server can hold a new connection for a long time, and the test would
// then wait for it far past its own time-outs.
std::optional<WindowInfo> findWindow(const QString& display, const QByteArray& title) {
    auto promise = std::make_shared<std::promise<std::optional<WindowInfo>>>();
    std::future<std::optional<WindowInfo>> result = promise->get_future();
    std::thread([promise, display, title] { promise->set_value(findWindowNow(display, title)); }).detach();
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
    return result.get();
}

// What a window manager sends when the user closes a window.
bool sendDeleteWindow(const QString& display, xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) return false;
    darnovi::test::sendDeleteWindow(c, window);
    xcb_disconnect(c);
    return true;
}

// Sets the screen density that X clients read from the server's resources, as a desktop's display settings
// do.
bool setXftDpi(const QString& display, int dpi) {
    const QString xrdb = QStandardPaths::findExecutable("xrdb");
    if (xrdb.isEmpty()) return false;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(xrdb, {"-nocpp", "-merge"});
    if (!p.waitForStarted()) return false;
    p.write(QByteArray("Xft.dpi: ") + QByteArray::number(dpi) + "\n");
    p.closeWriteChannel();
    return p.waitForFinished(scaledMs(30000)) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A copy of the program in a folder of its own, so that its data folder is the test's.
struct Install {
    QTemporaryDir dir;
    QString program() const { return dir.filePath("pelwick"); }
    bool make(const QString& appLibrary) {
        if (!dir.isValid() || !QFile::copy(PELWICK_PROGRAM, program())) return false;
        QFile::setPermissions(program(), QFile::permissions(PELWICK_PROGRAM));
        if (appLibrary.isEmpty()) return true;
        return QDir(dir.path()).mkpath("data") && QFile::copy(appLibrary, dir.filePath("data/libapp.so"));
    }
};

// Closes the window as a user would, once, and waits for the program to end; kills it when it does not.
bool closeAndWait(QProcess& p, const QString& display, xcb_window_t window, int timeoutMs = 60000) {
    if (sendDeleteWindow(display, window) && p.waitForFinished(scaledMs(timeoutMs))) return true;
    p.kill();
    p.waitForFinished();
    return false;
}

QProcessEnvironment baseEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("LD_LIBRARY_PATH", PELWICK_BIN_DIR);
    return env;
}

}  // namespace

class TestPelwickProgram : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Xvfb> _x;

private slots:
    void initTestCase() {
        _x = std::make_unique<Xvfb>();
        // -noreset: the server keeps the resources that the tests set (Xft.dpi) after their client has gone.
        if (!_x->start({"-screen", "0", "2400x2400x24", "-dpi", "96", "-noreset"}))
            QSKIP("Xvfb is not available");
    }

    // The origin (380, 120) and the outer size 720 x 980 are in units of 96 DPI and follow the screen's
    // density.
    void windowAndCleanClose_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("96 DPI") << 96 << QRect(380, 120, 720, 980);
        QTest::newRow("120 DPI") << 120 << QRect(475, 150, 900, 1225);
        QTest::newRow("192 DPI") << 192 << QRect(760, 240, 1440, 1960);
    }
    void windowAndCleanClose() {
        QFETCH(int, dpi);
        QFETCH(QRect, geometry);
        const auto restore = qScopeGuard([this] { setXftDpi(_x->display, 96); });
        if (!setXftDpi(_x->display, dpi)) QSKIP("xrdb is not available");
        QProcess p;
        QProcessEnvironment env = baseEnvironment();
        env.insert("DISPLAY", _x->display);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(PELWICK_BIN_DIR "/pelwick", {});
        QVERIFY(p.waitForStarted());
        std::optional<WindowInfo> w;
        QTRY_VERIFY_WITH_TIMEOUT((w = findWindow(_x->display, "darnovi")).has_value(), scaledMs(60000));
        QCOMPARE(w->geometry, geometry);
        QVERIFY(closeAndWait(p, _x->display, w->id));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void argumentsArriveIntact_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one with a blank") << QStringList{"two words"};
        QTest::newRow("cyrillic and more") << QStringList{"Привет", "--flag=1", ""};
    }
    void argumentsArriveIntact() {
        QFETCH(QStringList, args);
        Install install;
        QVERIFY(install.make(PELWICK_PROBE_APP));
        const QString out = install.dir.filePath("args.txt");
        QProcess p;
        QProcessEnvironment env = baseEnvironment();
        env.insert("DISPLAY", _x->display);
        env.insert("PELWICK_PROBE_OUT", out);
        p.setProcessEnvironment(env);
        p.start(install.program(), args);
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), scaledMs(60000));
        std::optional<WindowInfo> w;
        QTRY_VERIFY_WITH_TIMEOUT((w = findWindow(_x->display, "darnovi")).has_value(), scaledMs(60000));
        const bool closed = closeAndWait(p, _x->display, w->id);
        // A failed exit shows how the program ended and what it said (a sanitizer's report goes there too).
        if (!closed || p.exitCode() != 0) QFAIL(childEnding(p, closed, p.readAllStandardError()).constData());
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.at(0).toInt(), args.size());
        for (int i = 0; i < args.size(); ++i)
            QCOMPARE(QByteArray::fromHex(lines.at(i + 1)), args.at(i).toUtf8());
    }

    // Before the application runs, the program has Qt's own texts in its language, Russian: the buttons of
    // Qt's dialogs and the label of its file dialog's filter. Where Qt's translations are not installed (its
    // qt.conf names an empty folder for them), it says so in a line and runs on with Qt's texts in English.
    void qtTextsInTheProgramsLanguage_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Qt's translations installed") << true << QStringList{"Открыть", "Отмена", "Фильтр"};
        QTest::newRow("none in Qt's translations folder") << false << QStringList{"Open", "Cancel", "Filter"};
    }
    void qtTextsInTheProgramsLanguage() {
        QFETCH(bool, installed);
        QFETCH(QStringList, texts);
        Install install;
        QVERIFY(install.make(PELWICK_PROBE_APP));
        if (!installed) {
            QVERIFY(QDir(install.dir.path()).mkpath("translations"));
            QFile conf(install.dir.filePath("qt.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("[Paths]\nPrefix=%1\nPlugins=%2\nQmlImports=%3\nTranslations=%4\n")
                           .arg(QLibraryInfo::path(QLibraryInfo::PrefixPath),
                                QLibraryInfo::path(QLibraryInfo::PluginsPath),
                                QLibraryInfo::path(QLibraryInfo::QmlImportsPath),
                                install.dir.filePath("translations"))
                           .toUtf8());
        }
        const QString out = install.dir.filePath("texts.txt");
        QProcess p;
        QProcessEnvironment env = baseEnvironment();
        env.insert("DISPLAY", _x->display);
        env.insert("PELWICK_PROBE_QT_TEXTS", out);
        p.setProcessEnvironment(env);
        p.start(install.program(), {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), scaledMs(60000));
        std::optional<WindowInfo> w;
        QTRY_VERIFY_WITH_TIMEOUT((w = findWindow(_x->display, "darnovi")).has_value(), scaledMs(60000));
        const bool closed = closeAndWait(p, _x->display, w->id);
        const QByteArray errBytes = p.readAllStandardError();
        if (!closed || p.exitCode() != 0) QFAIL(childEnding(p, closed, errBytes).constData());
        const QString err = QString::fromUtf8(errBytes);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts), texts);
        QCOMPARE(err.contains(QStringLiteral("pelwick: Qt's texts in Russian (qtbase_ru.qm) are not in ")),
                 !installed);
    }

    void failuresExitWithOne_data() {
        QTest::addColumn<QString>("case_");
        QTest::newRow("no display") << "nodisplay";
        QTest::newRow("unreachable display") << "baddisplay";
        QTest::newRow("no data/libapp.so") << "nolib";
        QTest::newRow("library that is not one") << "brokenlib";
        QTest::newRow("entry fails") << "entryfails";
    }
    void failuresExitWithOne() {
        QFETCH(QString, case_);
        Install install;
        QProcessEnvironment env = baseEnvironment();
        env.insert("DISPLAY", _x->display);
        if (case_ == "nodisplay") {
            QVERIFY(install.make(PELWICK_PROBE_APP));
            env.remove("DISPLAY");
        } else if (case_ == "baddisplay") {
            QVERIFY(install.make(PELWICK_PROBE_APP));
            env.insert("DISPLAY", ":987");
        } else if (case_ == "nolib") {
            QVERIFY(install.make({}));
        } else if (case_ == "brokenlib") {
            QVERIFY(install.make({}));
            QVERIFY(QDir(install.dir.path()).mkpath("data"));
            QFile f(install.dir.filePath("data/libapp.so"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not an ELF file");
        } else {
            QVERIFY(install.make(PELWICK_PROBE_APP));
            env.insert("PELWICK_PROBE_FAIL", "1");
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(install.program(), {});
        QVERIFY(p.waitForFinished(scaledMs(60000)));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);  // never an abort
        QCOMPARE(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        if (darnovi::test::sanitizerReported(err)) QFAIL(childEnding(p, true, err).constData());
        const QList<QByteArray> lines = err.trimmed().split('\n');
        QVERIFY2(!lines.isEmpty() && !lines.last().isEmpty(), "one clear line on standard error");
    }
};

QTEST_GUILESS_MAIN(TestPelwickProgram)
#include "tst_pelwick_program.moc"
