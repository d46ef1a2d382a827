// The demand market's map: demand points, own position and camera through the map's controller.
#include "demands/map/demands_map_view_state.h"

#include "common/bounded_wait.h"
#include "common/wait_gate.h"
#include "common/while_alive.h"
#include "map/geojson_source.h"
#include "map/map_layer_steps.h"
#include "models/json_io.h"
#include "platform/console.h"

namespace darnovi {
namespace {

using map::CameraUpdate;
using map::LatLng;

using map::MarkerImage;

const MarkerImage kImages[4] = {{"marker1", "assets/symbols/marker1.png", 234, 249},
                                {"markermy", "assets/symbols/markermy.png", 120, 108},
                                {"marker2", "assets/symbols/marker2.png", 234, 247},
                                {"markerseen", "assets/symbols/markerseen.png", 234, 247}};

const char* const kRemovedLayers[4] = {"my-point", "unclustered-point", "clusters", "cluster-count"};
const char* const kRemovedSources[2] = {"myearthquakes", "earthquakes"};

constexpr int kPositionTimeoutMs = 10000;
constexpr double kLowZoom = 8;

double latOf(const Demand& d) {
    return d.latitude.value_or(0);
}
double lonOf(const Demand& d) {
    return d.longitude.value_or(0);
}

}  // namespace

DemandsMapViewState::DemandsMapViewState(std::vector<Demand> demands, std::optional<DemandType> demandType,
                                         bool isSingleDemand, const SeenDemandsDataBaseService& seen,
                                         PositionSource position, QObject* parent)
    : QObject(parent),
      _demands(std::move(demands)),
      _seen(seen),
      _demandType(demandType),
      _isSingleDemand(isSingleDemand),
      _positionSource(std::move(position)) {}

void DemandsMapViewState::start() {
    if (!_isSingleDemand) runWhileAlive(pos());
}

void DemandsMapViewState::build() const {
    consoleLine(QStringLiteral("setting demand items size = ") + QString::number(_demands.size()));
}

map::CameraPosition DemandsMapViewState::initialCamera() const {
    if (_isSingleDemand && !_demands.empty())
        return {LatLng{latOf(_demands.front()), lonOf(_demands.front())}, 7};
    return {LatLng{55.796391, 49.108891}, 7};
}

void DemandsMapViewState::onMapCreated(map::MapController* controller) {
    if (!controller) return;
    _controller = controller;
    map::MapListeners listeners;
    listeners.onTap = [this](LatLng point) { runWhileAlive(onTap(point)); };
    listeners.onMove = [this] {
        if (_onSelect) _onSelect(std::nullopt);
    };
    listeners.onCamera = [this](map::CameraPosition camera) {
        _zoom = camera.zoom;
        if (_onLowZoom) _onLowZoom(camera.zoom <= kLowZoom);
    };
    listeners.zoom = [this] { return _zoom; };
    map::listenToMap(this, controller, std::move(listeners));
    _start(false, false);
}

void DemandsMapViewState::refresh(std::vector<Demand> demands, std::optional<DemandType> demandType,
                                  bool withSkip) {
    _demands = std::move(demands);
    _demandType = demandType;
    _start(false, withSkip);
}

void DemandsMapViewState::smallRefresh() {
    _start(false, false);
}

void DemandsMapViewState::zoomIn() {
    if (!_controller || !_zoom || *_zoom > 15) return;
    runWhileAlive(_fly(CameraUpdate{std::nullopt, *_zoom + 1}, 600));
}

void DemandsMapViewState::zoomOut() {
    if (!_controller || !_zoom || *_zoom < 5) return;
    runWhileAlive(_fly(CameraUpdate{std::nullopt, *_zoom - 1}, 600));
}

QCoro::Task<> DemandsMapViewState::_fly(map::CameraUpdate camera, int durationMs) {
    QPointer<map::MapController> controller = _controller;
    if (!controller) co_return;
    auto flying = whileAlive(this, controller->flyCamera(camera, durationMs, 0));
    co_await flying;
}

void DemandsMapViewState::moveToMy() {
    if (!_position) {
        if (_isSingleDemand) runWhileAlive(pos());
        return;
    }
    runWhileAlive(_fly(CameraUpdate{LatLng{_position->latitude, _position->longitude}, 14.0}, 1200));
}

QCoro::Task<> DemandsMapViewState::pos() {
    if (_position || !_positionSource) co_return;
    auto asking = whileAlive(this, within(_positionSource(), kPositionTimeoutMs, _time));
    const std::optional<std::optional<Position>> found = co_await asking;
    _position = found ? *found : std::nullopt;
    consoleLine(QStringLiteral("Position = ") +
                (_position ? QStringLiteral("%1, %2").arg(_position->latitude).arg(_position->longitude)
                           : QStringLiteral("null")));
    if (!_position) co_return;
    _start(true, false);
    if (_isSingleDemand) {
        auto pause = whileAlive(this, sleepWhileAlive(this, 200));
        co_await pause;
        if (_position) moveToMy();
    }
}

void DemandsMapViewState::_start(bool withPos, bool withSkip) {
    runWhileAlive(updateLayerMarkers(withPos, withSkip));
}

QCoro::Task<> DemandsMapViewState::whenSettled() {
    std::function<QCoro::Task<>()> nothing = []() -> QCoro::Task<> { co_return; };
    auto locked = _lock.synchronized<void>(std::move(nothing));
    co_await locked;
}

QCoro::Task<> DemandsMapViewState::updateLayerMarkers(bool withPos, bool withSkip) {
    // An update queued behind one whose screen went finds no state left to draw from.
    std::function<QCoro::Task<>()> action = [self = QPointer<DemandsMapViewState>(this), withPos, withSkip] {
        if (!self) throw OwnerGone{};
        return self->_update(withPos, withSkip);
    };
    auto locked = _lock.synchronized<void>(std::move(action));
    co_await locked;
}

QCoro::Task<> DemandsMapViewState::_update(bool withPos, bool withSkip) {
    // Before the map exists there is nothing to draw on: the map's creation starts the first real update.
    if (!_controller) co_return;
    const bool clearFirst = _layersReady || _styleDirty;
    // Until this update has run to its end, what it adds may be left on the map.
    _styleDirty = true;
    if (clearFirst) {
        consoleLine(QStringLiteral("remove old"));
        auto removing = map::removeLayersAndSources(this, _controller, kRemovedLayers, kRemovedSources);
        if (!co_await removing) co_return;
    }
    if (!_layersReady) {
        auto adding = map::addImages(this, _controller, kImages);
        if (!co_await adding) co_return;
    }

    const QString sourceIds[2] = {QStringLiteral("myearthquakes"), QStringLiteral("earthquakes")};
    const QString texts[2] = {layerFromPos(_position), layerFromDemands(_demands)};
    auto addingSources = map::addSources(this, _controller, sourceIds, texts);
    if (!co_await addingSources) co_return;
    auto addingLayers = map::addClusterLayers(this, _controller, _layers);
    if (!co_await addingLayers) co_return;

    if ((!_layersReady || withSkip) && !_demands.empty()) {
        _cameraMoved = true;
        const Demand& first = _demands.front();
        auto flying =
            _fly(CameraUpdate{LatLng{latOf(first), lonOf(first)}, _isSingleDemand ? 12.0 : 8.0}, 1200);
        co_await flying;
    } else if (withSkip) {
        _cameraMoved = true;
        auto flying = _fly(CameraUpdate{std::nullopt, 8.0}, 1200);
        co_await flying;
    } else if (withPos && !_cameraMoved) {
        moveToMy();
    }
    _styleDirty = false;
    _layersReady = true;
}

QCoro::Task<> DemandsMapViewState::onTap(map::LatLng point) {
    auto reading = map::tappedFeature(this, _controller, point);
    const map::MapTap tap = co_await reading;
    if (tap.outcome == map::MapTap::Outcome::MISSED && _onSelect) _onSelect(std::nullopt);
    if (tap.outcome != map::MapTap::Outcome::HIT) co_return;
    const Json& properties = tap.properties;
    const bool isCluster = tap.isCluster;
    const std::optional<double> longitude = tap.longitude, latitude = tap.latitude;
    // A point that cannot be read ends the tap here.
    if (!longitude || !latitude) co_return;

    bool manySame = false;
    std::vector<Demand> atPlace;
    if (isCluster && *latitude != 0) {
        for (const Demand& d : _demands) {
            const double distance = distanceBetween(*latitude, *longitude, latOf(d), lonOf(d));
            consoleLine(QString::number(distance));
            if (distance < 100) atPlace.push_back(d);
        }
        const Json count = properties.value("point_count", Json());
        manySame = count.is_number_integer() && count.get<long long>() == qint64(atPlace.size());
    }
    consoleLine(QStringLiteral("isManySameMarkers = ") + text::of(manySame));

    if (*latitude != 0 && !manySame) {
        auto flying = _fly(CameraUpdate{LatLng{*latitude, *longitude}, isCluster ? 10.0 : 15.0}, 1200);
        co_await flying;
    }
    if (!isCluster) {
        const Json id = properties.value("id", Json());
        std::optional<Demand> chosen;
        if (id.is_string()) {
            const QString text = QString::fromStdString(id.get<std::string>());
            for (const Demand& d : _demands)
                if (d.serial_number && *d.serial_number == text) {
                    chosen = d;
                    break;
                }
        }
        if (_onSelect) _onSelect(chosen);
    } else if (manySame) {
        if (!_openDemandsList) {
            consoleLine(QStringLiteral("No list screen for the demands of one place"));
            co_return;
        }
        auto opened = whileAlive(this, _openDemandsList(std::move(atPlace)));
        co_await opened;
        smallRefresh();
    }
}

int DemandsMapViewState::getTsunami(const Demand& demand) const {
    if (_demandType == DemandType::ASSIGNED) return 1;
    return demand.isSeen(_seen) ? 50 : 150;
}

QString DemandsMapViewState::layerFromDemands(const std::vector<Demand>& demands) const {
    std::vector<map::GeoPointFeature> features;
    for (const Demand& d : demands)
        features.push_back({d.serial_number.value_or(QStringLiteral("null")), lonOf(d), latOf(d),
                            getTsunami(d), std::nullopt});
    return map::geoJsonSource(features, true);
}

QString DemandsMapViewState::layerFromPos(const std::optional<Position>& position) {
    return map::positionSource(position);
}

}  // namespace darnovi
