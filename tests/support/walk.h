#pragma once
// For the end-to-end walks: the program's real QML shown in its window against the simulator, driven the way
// a user drives it (taps in the middle of what they see, text typed into the inputs), a picture of each step
// when PELWICK_WALK_SHOTS names a folder, and the warnings Qt logs on the way.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app_test_env.h"
#include "pelwick/engine.h"
#include "program_view.h"

// A step of a walk that checks as it goes: the test function ends at the first failed check inside it.
#define WALK(step)                              \
    do {                                        \
        step;                                   \
        if (QTest::currentTestFailed()) return; \
    } while (false)

namespace darnovi::test {

// A page sliding in or out, or a sheet, menu or dialog still opening or closing: a user waits for it to stand
// still before the next tap. The stack eats every press while a page moves, and a modal popup that is closing
// still takes the press.
inline bool transitionRuns(const QQuickWindow& window) {
    QQuickItem* content = window.contentItem();
    QObject* stack = content->findChild<QObject*>(QStringLiteral("navigatorStack"));
    if (stack && stack->property("busy").toBool()) return true;
    const auto objects = content->findChildren<QObject*>();
    for (const QObject* o : objects)
        if (o->inherits("QQuickPopup") && o->property("visible").toBool() != o->property("opened").toBool())
            return true;
    return false;
}

class Walk {
public:
    // How long a step waits for what it taps or reads: 15 s, times PELWICK_TEST_TIME_SCALE in a build that
    // runs slower (the sanitizer build).
    static int stepMs() { return scaledMs(15000); }

    explicit Walk(QString prefix) : _prefix(std::move(prefix)) {}
    ~Walk() { close(); }

    // Opens the program's window (shown, so taps reach it) on the test's local stores; the message handler
    // collects warnings.
    bool open(AppTestEnv& env, QString* error) {
        loggedWarnings().clear();
        if (!_previous) _previous = qInstallMessageHandler(collectWarnings);
        _view = openProgramView(env);
        if (!_view->engine()) {
            *error = _view->lastError();
            return false;
        }
        _shown = _view.get();
        window().show();
        return true;
    }
    // Walks a program whose view another holds (the host's top-level window with the view as its child);
    // the view must outlive the walk or its close().
    void walkIn(pelwick::ViewController& view) {
        loggedWarnings().clear();
        if (!_previous) _previous = qInstallMessageHandler(collectWarnings);
        _shown = &view;
    }
    void close() {
        _shown = nullptr;
        _view.reset();
        if (_previous) qInstallMessageHandler(_previous);
        _previous = nullptr;
    }

    pelwick::ViewController& view() { return *_shown; }
    // The services of the program in the window, and its navigator.
    AppServices& services() const { return engineServices(*_shown); }
    Navigator& navigator() const { return services().navigator(); }
    QQuickWindow& window() const { return _shown->engine()->window(); }
    QQuickItem* content() const { return window().contentItem(); }

    // Every object of that name, in the QObject tree and in the visual tree (popups, delegates).
    QList<QObject*> all(const QString& name) const {
        QList<QObject*> out;
        collect(window().contentItem(), name, out);
        return out;
    }
    // The last made visible item of that name (the screen on top is the last one made), else null.
    QQuickItem* item(const QString& name) const {
        const QList<QObject*> found = all(name);
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            auto* i = qobject_cast<QQuickItem*>(*it);
            if (i && i->isVisible() && i->width() > 0 && i->height() > 0) return i;
        }
        return nullptr;
    }
    // The last made object of that name, shown or not.
    template <class T = QObject>
    T* object(const QString& name) const {
        const QList<QObject*> found = all(name);
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            if (T* t = qobject_cast<T*>(*it)) return t;
        return nullptr;
    }
    bool shown(const QString& name) const { return item(name) != nullptr; }

    // The last made visible item showing this text (a menu entry, a list row's label), else null.
    QQuickItem* withText(const QString& text) const { return withText(window().contentItem(), text); }
    // The same under one item (a list, a sheet); null when that item is null or hidden.
    static QQuickItem* withText(QQuickItem* under, const QString& text) {
        QQuickItem* found = nullptr;
        findText(under, text, found);
        return found;
    }

    // Waits until the item shows and no page or popup transition runs; null when it did not come within `ms`.
    QQuickItem* waitFor(const QString& name, int ms = stepMs()) const {
        QElapsedTimer t;
        t.start();
        do {
            QQuickItem* i = item(name);
            if (i && !stackBusy()) return i;
            QTest::qWait(50);
        } while (t.elapsed() < ms);
        return nullptr;
    }

    // The text of the named item (waited for up to `ms`; "<none>" when it does not show). Inside QTRY_*
    // leave `ms` at 0: those count their tries, not the time they take.
    QString text(const QString& name, int ms = 0) const {
        QQuickItem* i = waitFor(name, ms);
        return i ? i->property("text").toString() : QStringLiteral("<none>");
    }

    bool stackBusy() const { return transitionRuns(window()); }

    // A tap in the middle of the named item once it shows, scrolled into the window first when a Flickable
    // holds it; a sheet or page still sliding in is waited for until the item's middle stands still inside
    // the window from one drawn frame to the next (a user taps what the screen shows: a list laid out anew, a
    // row sliding in, whatever a loaded machine has not drawn yet, is not tapped). False when there is no
    // such item or it never stood inside the window.
    bool tap(const QString& name, int ms = stepMs()) { return tapItem(waitFor(name, ms), ms); }
    bool tapItem(QQuickItem* item, int ms = stepMs()) {
        QPointer<QQuickItem> i(item);
        QElapsedTimer t;
        t.start();
        QPointF last(-1, -1);
        while (i && t.elapsed() < ms) {
            bringIntoView(i);
            const QPointF middle = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
            if (middle == last && !stackBusy() &&
                QRectF(0, 0, window().width(), window().height()).contains(middle)) {
                QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
                return true;
            }
            last = middle;
            nextFrame(int(ms - t.elapsed()));
        }
        return false;
    }
    // Waits until the window has drawn one more frame (its items laid out and polished for it), at most `ms`.
    bool nextFrame(int ms) const {
        QSignalSpy drawn(&window(), &QQuickWindow::frameSwapped);
        window().update();
        return drawn.wait(std::max(ms, 1));
    }

    // A wrapper of the shared input widget is typed into through its field.
    bool type(const QString& name, const QString& text) {
        QQuickItem* input = waitFor(name);
        if (input)
            if (auto* field = input->findChild<QQuickItem*>(QStringLiteral("inputField"))) input = field;
        if (!input || !tapItem(input)) return false;
        input->forceActiveFocus();
        QMetaObject::invokeMethod(input, "selectAll");
        QTest::keyClick(&window(), Qt::Key_Delete);
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&window(), &press);
            QCoreApplication::sendEvent(&window(), &release);
        }
        return true;
    }

    // Scrolls the nearest Flickable above the item so that the item lies inside it.
    static void bringIntoView(QQuickItem* i) {
        for (QQuickItem* p = i->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable")) continue;
            QQuickItem* contentItem = p->property("contentItem").value<QQuickItem*>();
            if (!contentItem) return;
            const QRectF r = i->mapRectToItem(contentItem, QRectF(0, 0, i->width(), i->height()));
            const qreal y = p->property("contentY").toReal();
            const qreal h = p->height();
            if (r.top() >= y && r.bottom() <= y + h) return;
            const qreal top = p->property("originY").toReal() - p->property("topMargin").toReal();
            const qreal bottom =
                std::max(top, p->property("contentHeight").toReal() + p->property("originY").toReal() +
                                  p->property("bottomMargin").toReal() - h);
            p->setProperty("contentY", std::clamp(r.center().y() - h / 2, top, bottom));
            return;
        }
    }

    // With PELWICK_WALK_SHOTS set, a picture of the window at this step goes to that folder, numbered in
    // order.
    void shot(const QString& step) {
        const QString dir = qEnvironmentVariable("PELWICK_WALK_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QTest::qWait(darnovi::test::scaledMs(400));  // let animations settle
        const QString file = QStringLiteral("%1/%2_%3_%4.png")
                                 .arg(dir, _prefix)
                                 .arg(++_shots, 2, 10, QLatin1Char('0'))
                                 .arg(step);
        window().grabWindow().save(file);
    }

    // The warnings logged since the last call (and forgets them).
    static QStringList takeWarnings() {
        QStringList w = loggedWarnings();
        loggedWarnings().clear();
        return w;
    }

private:
    static void findText(QQuickItem* from, const QString& text, QQuickItem*& found) {
        if (!from || !from->isVisible()) return;
        if (from->property("text").toString() == text && from->width() > 0) found = from;
        for (QQuickItem* child : from->childItems()) findText(child, text, found);
    }
    static void collect(QObject* from, const QString& name, QList<QObject*>& out) {
        if (!from) return;
        if (from->objectName() == name && !out.contains(from)) out << from;
        for (QObject* child : from->children()) collect(child, name, out);
        if (auto* item = qobject_cast<QQuickItem*>(from))
            for (QQuickItem* child : item->childItems())
                if (child->parent() != from) collect(child, name, out);
    }

    QString _prefix;
    int _shots = 0;
    std::unique_ptr<pelwick::ViewController> _view;
    pelwick::ViewController* _shown = nullptr;  // _view, or one another holds
    QtMessageHandler _previous = nullptr;
};

}  // namespace darnovi::test
