#pragma once
// The demand market's map: the demands as clustered points whose marker tells assigned, seen or unseen, and
// the device position as its own point. It drives the map item through its controller's calls
// (map/map_controller.h), one update at a time, and serves three screens: a tab's map (isSingleDemand false),
// the demand detail's preview and the full-screen map of one demand (isSingleDemand true).
//
// The host screen makes the state with the demands, the tab's type (none for one demand) and the one-demand
// flag, sets the callbacks it has (selection, low zoom, opening the demands of one place), calls start(), and
// hands the map's controller to onMapCreated() once the map item exists (its initial camera:
// initialCamera()). Its buttons call zoomIn(), zoomOut() and moveToMy(); a tab change calls refresh(demands,
// type, true), a change of the tab's list refresh(demands, type), and a closed detail smallRefresh().
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include "common/ext.h"
#include "common/time_source.h"
#include "map/map_controller.h"
#include "models/demand.h"
#include "platform/position.h"
#include "storage/local_storage.h"

namespace darnovi {

class DemandsMapViewState : public QObject {
    Q_OBJECT
public:
    using PositionSource = std::function<QCoro::Task<std::optional<Position>>()>;
    using OnSelect = std::function<void(std::optional<Demand>)>;
    using OnLowZoom = std::function<void(bool)>;
    // Opens "/demandslist" with the demands and completes when that screen has closed.
    using OpenDemandsList = std::function<QCoro::Task<>(std::vector<Demand>)>;

    // `seen`: the seen-demands store the markers follow. `position`: the device position with the check of
    // permission and service (none: no position at all).
    DemandsMapViewState(std::vector<Demand> demands, std::optional<DemandType> demandType,
                        bool isSingleDemand, const SeenDemandsDataBaseService& seen, PositionSource position,
                        QObject* parent = nullptr);

    void setOnSelect(OnSelect onSelect) { _onSelect = std::move(onSelect); }
    void setOnLowZoom(OnLowZoom onLowZoom) { _onLowZoom = std::move(onLowZoom); }
    void setOpenDemandsList(OpenDemandsList open) { _openDemandsList = std::move(open); }

    // The start of the view's life: a tab's map looks for the device position.
    void start();
    // Prints the number of demands; the screen calls it when it draws the map.
    void build() const;
    // Where the map starts: one demand's point (0 for a missing coordinate), else 55.796391, 49.108891;
    // zoom 7.
    map::CameraPosition initialCamera() const;

    Q_INVOKABLE void onMapCreated(darnovi::map::MapController* controller);
    void refresh(std::vector<Demand> demands, std::optional<DemandType> demandType, bool withSkip = false);
    Q_INVOKABLE void smallRefresh();
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void moveToMy();

    QCoro::Task<> updateLayerMarkers(bool withPos = false, bool withSkip = false);
    // Completes when the updates started before it have run.
    QCoro::Task<> whenSettled();
    // Completes when the position has been looked for (at most 10 s).
    QCoro::Task<> pos();
    QCoro::Task<> onTap(map::LatLng point);

    QString layerFromDemands(const std::vector<Demand>& demands) const;
    static QString layerFromPos(const std::optional<Position>& position);
    // 1 on the ASSIGNED tab, else 50 for a seen demand and 150 for an unseen one.
    int getTsunami(const Demand& demand) const;

    const std::vector<Demand>& demands() const { return _demands; }
    std::optional<DemandType> demandType() const { return _demandType; }
    bool isSingleDemand() const { return _isSingleDemand; }
    const std::optional<Position>& position() const { return _position; }
    bool cameraMoved() const { return _cameraMoved; }
    bool layersReady() const { return _layersReady; }
    std::optional<double> zoom() const { return _zoom; }
    map::MapController* controller() const { return _controller; }

private:
    void _start(bool withPos, bool withSkip);
    QCoro::Task<> _update(bool withPos, bool withSkip);
    QCoro::Task<> _fly(map::CameraUpdate camera, int durationMs);

    std::vector<Demand> _demands;
    const SeenDemandsDataBaseService& _seen;
    std::optional<DemandType> _demandType;
    bool _isSingleDemand = false;
    PositionSource _positionSource;
    SystemTimeSource _time;  // the bound of the wait for the position
    QPointer<map::MapController> _controller;
    bool _cameraMoved = false;
    bool _layersReady = false;
    // Something of an update that failed half-way may be on the map: the next update clears it first.
    bool _styleDirty = false;
    std::optional<QString> _layers[4];
    std::optional<Position> _position;
    std::optional<double> _zoom;
    Lock _lock;
    OnSelect _onSelect;
    OnLowZoom _onLowZoom;
    OpenDemandsList _openDemandsList;
};

}  // namespace darnovi
