#pragma once
// The map of one demand on the detail's preview and on "/demandfullmap": a DemandsMapViewState in its
// one-demand mode driving the map item it is given, with the zoom and my-position buttons' calls.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariant>

#include <memory>

#include "shell/app_services.h"

namespace darnovi {

namespace map {
class MapItem;
}
class DemandsMapViewState;

class DemandMapHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("map/map_item.h")
    Q_PROPERTY(darnovi::AppServices* services MEMBER _services REQUIRED)
    // The demand (a route argument value) and the map item to drive; both before the start.
    Q_PROPERTY(QVariant demand MEMBER _demand NOTIFY demandChanged)
    Q_PROPERTY(darnovi::map::MapItem* mapItem MEMBER _mapItem)
    // "Заявка №" and the demand's serial number: the full map's title, taken from the demand it was given
    // (nothing shared is read or written for it).
    Q_PROPERTY(QString title READ title NOTIFY demandChanged)

public:
    explicit DemandMapHost(QObject* parent = nullptr);
    ~DemandMapHost() override;

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void moveToMy();

    QString title() const;

signals:
    void demandChanged();

private:
    QPointer<AppServices> _services;
    QVariant _demand;
    QPointer<map::MapItem> _mapItem;
    std::unique_ptr<DemandsMapViewState> _state;
};

}  // namespace darnovi
