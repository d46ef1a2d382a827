#pragma once
// The one top toast. A toast asked for by show() while another is shown (less than 2,000 ms since it
// appeared) is dropped; one asked for by showAfterCurrent() waits for the one showing to go and then shows.
#include <QObject>
#include <QQmlEngine>

#include "common/time_source.h"

namespace darnovi {

class ToastUtils : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    // Grows with each toast shown, and only then: the view plays once on each change.
    Q_PROPERTY(int serial READ serial NOTIFY serialChanged)
public:
    static constexpr int kDurationMs = 2000;
    // A toast of its own (tests); the running program's screens are handed the shell's one. (No default
    // parent, so that QML asks create() for the singleton.) Its 2,000 ms run on `time`.
    ToastUtils(QObject* parent, TimeSource& time);
    // The QML singleton: the toast of the engine's services.
    static ToastUtils* create(QQmlEngine* engine, QJSEngine*);
    // Shows the toast, its text cut as shownText() does; false when it was dropped.
    Q_INVOKABLE bool show(const QString& text);
    // Shows the toast now, or as soon as the one showing has gone (a message that must not be dropped).
    void showAfterCurrent(const QString& text);

    QString text() const { return _text; }
    bool showing() const { return _timer.isActive(); }
    int serial() const { return _serial; }

signals:
    void textChanged();
    void showingChanged();
    void serialChanged();

private:
    QString _text;
    int _serial = 0;
    Countdown _timer;
};

}  // namespace darnovi
