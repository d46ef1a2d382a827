#pragma once
// Opens the traffic inspector's page over whatever screen is shown. The root view shows the page while
// `isOpen`; it is not a named route, so the navigation stack below stays as it was.
#include <QAbstractItemModel>
#include <QObject>
#include <QQmlEngine>

namespace darnovi {

class HttpTraffic;

class TrafficLauncher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    // The recorded calls (the session's traffic inspector).
    Q_PROPERTY(QAbstractItemModel* model READ model CONSTANT)
public:
    // One per engine (the shell's services; tests make their own), over the session's inspector. (No default
    // argument, so that QML asks create() for the singleton.)
    TrafficLauncher(HttpTraffic& inspector, QObject* parent) : QObject(parent), _inspector(inspector) {}
    // The QML singleton: the launcher of the engine's services.
    static TrafficLauncher* create(QQmlEngine* engine, QJSEngine*);

    bool isOpen() const { return _open; }
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    QAbstractItemModel* model() const;
    Q_INVOKABLE void clear();

signals:
    void isOpenChanged();

private:
    HttpTraffic& _inspector;
    bool _open = false;
};

}  // namespace darnovi
