#pragma once
// The mark flow's map on phones: the work objects as clustered points, the device position as its own point
// and the chosen object's geofence as a translucent circle that keeps its ground size as the map zooms. It
// drives the map through its controller's calls (map/map_controller.h), one update at a time.
//
// The marks screen keeps one of these for its map and calls:
//   onMapCreated(controller)   once the map item exists (MapItem::controller())
//   refresh(objects, radius)   the chosen object alone and its geofence radius
//   setPos(position)           the device position, or none
//   moveToMy() / move(lon, lat)
// and sets onSelect (the tapped object; none for a tap beside the points and for every drag).
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include "common/ext.h"
#include "map/map_controller.h"
#include "models/object.h"
#include "platform/platform.h"
#include "platform/position.h"

namespace darnovi {

class RecoMapViewState : public QObject {
    Q_OBJECT
public:
    using OnSelect = std::function<void(std::optional<OObject>)>;

    explicit RecoMapViewState(QObject* parent = nullptr);

    void setOnSelect(OnSelect onSelect) { _onSelect = std::move(onSelect); }
    // The platform the map runs on (the desktop's until set): iOS sets the camera at once and waits longer
    // before its layers.
    void setPlatform(Platform platform) { _platform = platform; }

    // The map exists: keep its controller, listen to taps, drags and camera changes, start the first update.
    Q_INVOKABLE void onMapCreated(darnovi::map::MapController* controller);
    // Prints the number of objects; the screen calls it when it draws the map.
    void build() const;

    void refresh(std::vector<OObject> objects, double radius);
    void setPos(std::optional<Position> position);
    Q_INVOKABLE void moveToMy();
    Q_INVOKABLE void move(double longitude, double latitude);

    // One update of the map's images, sources and layers and of its camera; runs after the ones started
    // before it.
    QCoro::Task<> updateLayerMarkers(bool withPos = false, bool withSkip = false);
    // Completes when the updates started before it have run.
    QCoro::Task<> whenSettled();
    // iOS sets the camera at once, Android (and this desktop) flies it.
    QCoro::Task<> moveCameraTo(map::CameraUpdate camera, int durationMs, int delayMs);
    // A tap at a geographic point (the map's tap listener).
    QCoro::Task<> onTap(map::LatLng point);

    static QString layerFromOObjects(const std::vector<OObject>& objects);
    static QString layerFromPos(const std::optional<Position>& position);
    static QString layerFromCircleRegionObject(const OObject* object);
    // The "circlefill" layer for a radius in metres.
    static QString circleLayer(double radius);

    const std::vector<OObject>& objects() const { return _objects; }
    double radius() const { return _radius; }
    const std::optional<Position>& position() const { return _position; }
    bool cameraMoved() const { return _cameraMoved; }
    bool layersReady() const { return _layersReady; }
    std::optional<double> zoom() const { return _zoom; }
    map::MapController* controller() const { return _controller; }

private:
    void _start(bool withPos, bool withSkip);
    QCoro::Task<> _update(bool withPos, bool withSkip);
    QCoro::Task<> _addImages();

    Platform _platform = Platform::DESKTOP;
    std::vector<OObject> _objects;
    double _radius = 300;
    QPointer<map::MapController> _controller;
    bool _cameraMoved = false;
    bool _layersReady = false;
    std::optional<QString> _layers[4];
    std::optional<Position> _position;
    Lock _lock;
    std::optional<double> _zoom;
    OnSelect _onSelect;
};

}  // namespace darnovi
