// The mark flow's phone map: sources, layers and camera through the map's controller.
#include "marks/map/reco_map_view_state.h"

#include <cmath>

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
                                {"markermy", "assets/symbols/markermy2.png", 131, 209},
                                {"marker2", "assets/symbols/marker3.png", 197, 313},
                                {"markerseen", "assets/symbols/markerseen.png", 234, 247}};

const char* const kRemovedLayers[5] = {"my-point", "unclustered-point", "clusters", "cluster-count",
                                       "circlefill"};
const char* const kRemovedSources[3] = {"mmyearthquakes3", "myearthquakes", "earthquakes"};

}  // namespace

RecoMapViewState::RecoMapViewState(QObject* parent) : QObject(parent) {}

void RecoMapViewState::build() const {
    consoleLine(QStringLiteral("setting OObject items size = ") + QString::number(_objects.size()));
}

void RecoMapViewState::onMapCreated(map::MapController* controller) {
    if (!controller) return;
    _controller = controller;
    map::MapListeners listeners;
    listeners.onTap = [this](LatLng point) { runWhileAlive(onTap(point)); };
    listeners.onMove = [this] {
        if (_onSelect) _onSelect(std::nullopt);
    };
    listeners.onCamera = [this](map::CameraPosition camera) { _zoom = camera.zoom; };
    listeners.zoom = [this] { return _zoom; };
    map::listenToMap(this, controller, std::move(listeners));
    _start(false, false);
}

void RecoMapViewState::refresh(std::vector<OObject> objects, double radius) {
    _objects = std::move(objects);
    _radius = radius;
    _start(false, true);
}

void RecoMapViewState::setPos(std::optional<Position> position) {
    _position = position;
    if (_position) _start(true, false);
}

void RecoMapViewState::moveToMy() {
    if (!_position) return;
    CameraUpdate camera{LatLng{_position->latitude, _position->longitude}, 16.0};
    runWhileAlive(moveCameraTo(camera, 1200, 0));
}

void RecoMapViewState::move(double longitude, double latitude) {
    CameraUpdate camera{LatLng{latitude, longitude}, 17.0};
    runWhileAlive(moveCameraTo(camera, 1200, 0));
}

QCoro::Task<> RecoMapViewState::moveCameraTo(map::CameraUpdate camera, int durationMs, int delayMs) {
    QPointer<map::MapController> controller = _controller;
    if (!controller) co_return;
    if (_platform == Platform::IOS) {
        auto setting = whileAlive(this, controller->setCamera(camera));
        co_await setting;
    } else {
        auto flying = whileAlive(this, controller->flyCamera(camera, durationMs, delayMs));
        co_await flying;
    }
}

void RecoMapViewState::_start(bool withPos, bool withSkip) {
    runWhileAlive(updateLayerMarkers(withPos, withSkip));
}

QCoro::Task<> RecoMapViewState::whenSettled() {
    std::function<QCoro::Task<>()> nothing = []() -> QCoro::Task<> { co_return; };
    auto locked = _lock.synchronized<void>(std::move(nothing));
    co_await locked;
}

QCoro::Task<> RecoMapViewState::updateLayerMarkers(bool withPos, bool withSkip) {
    if (_objects.empty() && !_position) co_return;
    // An update queued behind one whose screen went finds no state left to draw from.
    std::function<QCoro::Task<>()> action = [self = QPointer<RecoMapViewState>(this), withPos, withSkip] {
        if (!self) throw OwnerGone{};
        return self->_update(withPos, withSkip);
    };
    auto locked = _lock.synchronized<void>(std::move(action));
    co_await locked;
}

QCoro::Task<> RecoMapViewState::_addImages() {
    auto adding = map::addImages(this, _controller, kImages);
    co_await adding;
}

QCoro::Task<> RecoMapViewState::_update(bool withPos, bool withSkip) {
    // Before the map exists there is nothing to draw on: the map's creation starts the first real update.
    if (!_controller) co_return;
    consoleLine(QStringLiteral(" update ") + text::of(withSkip) + QLatin1Char(' ') + text::of(withPos) +
                QLatin1Char(' ') + text::of(_layersReady));
    if (_layersReady) {
        consoleLine(QStringLiteral("remove old"));
        auto removing = map::removeLayersAndSources(this, _controller, kRemovedLayers, kRemovedSources);
        if (!co_await removing) co_return;
    } else {
        auto adding = _addImages();
        co_await adding;
    }

    {
        auto pause = whileAlive(this, sleepWhileAlive(this, _platform == Platform::IOS ? 700 : 300));
        co_await pause;
    }

    bool sourceFailed = false;
    try {
        const QString sourceIds[3] = {QStringLiteral("mmyearthquakes3"), QStringLiteral("myearthquakes"),
                                      QStringLiteral("earthquakes")};
        const QString texts[3] = {layerFromCircleRegionObject(_objects.empty() ? nullptr : &_objects.front()),
                                  layerFromPos(_position), layerFromOObjects(_objects)};
        auto adding = map::addSources(this, _controller, sourceIds, texts);
        if (!co_await adding) co_return;
    } catch (const map::MapPlatformError& e) {
        consoleException(QString::fromUtf8(e.what()));
        sourceFailed = true;
    }
    if (sourceFailed) {
        // Recovery: what this update added stays on the map, so the next one removes everything first.
        _layersReady = true;
        auto adding = _addImages();
        co_await adding;
        _start(withPos, withSkip);
        co_return;
    }

    {
        auto adding = map::addClusterLayers(this, _controller, _layers);
        if (!co_await adding) co_return;
    }

    try {
        QPointer<map::MapController> controller = _controller;
        if (!controller) co_return;
        const QString circle = circleLayer(_radius);
        auto adding = whileAlive(this, controller->addLayer(circle));
        co_await adding;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("circlefill not added: ") + QString::fromUtf8(e.what()));
    }

    if ((!_layersReady || withSkip) && !_objects.empty()) {
        _cameraMoved = true;
        const OObject& first = _objects.front();
        CameraUpdate camera{LatLng{first.getLat(), first.getLon()}, 16.0};
        auto moving = moveCameraTo(camera, 1200, 0);
        co_await moving;
    } else if (withSkip) {
        _cameraMoved = true;
        CameraUpdate camera{std::nullopt, 16.0};
        auto moving = moveCameraTo(camera, 1200, 0);
        co_await moving;
    } else if (withPos && !_cameraMoved) {
        moveToMy();
    }
    _layersReady = true;
}

QCoro::Task<> RecoMapViewState::onTap(map::LatLng point) {
    auto reading = map::tappedFeature(this, _controller, point);
    const map::MapTap tap = co_await reading;
    if (tap.outcome == map::MapTap::Outcome::MISSED && _onSelect) _onSelect(std::nullopt);
    if (tap.outcome != map::MapTap::Outcome::HIT) co_return;
    const Json& properties = tap.properties;
    const bool isCluster = tap.isCluster;
    const std::optional<double> longitude = tap.longitude, latitude = tap.latitude;

    bool manySame = false;
    if (isCluster && latitude && *latitude != 0 && longitude) {
        int near = 0;
        for (const OObject& o : _objects) {
            const double distance = distanceBetween(*latitude, *longitude, o.getLat(), o.getLon());
            consoleLine(QString::number(distance));
            if (distance < 100) ++near;
        }
        const Json count = properties.value("point_count", Json());
        manySame = count.is_number_integer() && count.get<long long>() == near;
    }
    consoleLine(QStringLiteral("isManySameMarkers = ") + text::of(manySame));

    if (latitude && *latitude != 0 && longitude && !manySame) {
        CameraUpdate camera{LatLng{*latitude, *longitude}, isCluster ? 10.0 : 15.0};
        auto moving = moveCameraTo(camera, 1200, 0);
        co_await moving;
    }
    if (!isCluster) {
        const Json id = properties.value("id", Json());
        const QString text = id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
        std::optional<OObject> chosen;
        for (const OObject& o : _objects)
            if (id.is_string() && o.uuid && *o.uuid == text) {
                chosen = o;
                break;
            }
        if (_onSelect) _onSelect(chosen);
    }
}

QString RecoMapViewState::layerFromOObjects(const std::vector<OObject>& objects) {
    std::vector<map::GeoPointFeature> features;
    for (const OObject& o : objects)
        features.push_back(
            {o.uuid.value_or(QStringLiteral("null")), o.getLon(), o.getLat(), 1, std::nullopt});
    return map::geoJsonSource(features, true);
}

QString RecoMapViewState::layerFromPos(const std::optional<Position>& position) {
    return map::positionSource(position);
}

QString RecoMapViewState::layerFromCircleRegionObject(const OObject* object) {
    std::vector<map::GeoPointFeature> features;
    if (object)
        features.push_back({QStringLiteral("1"), object->getLon(), object->getLat(), 0,
                            std::make_pair(QStringLiteral("lat"), object->getLat())});
    return map::geoJsonSource(features, false);
}

QString RecoMapViewState::circleLayer(double radius) {
    const Json latitudeRadians =
        Json::array({"*", Json::array({"get", "lat"}), Json::array({"/", 3.1415926, 180})});
    const Json groundRadius =
        Json::array({"/", Json::array({"/", radius, 0.075}), Json::array({"cos", latitudeRadians})});
    Json paint = Json::object();
    paint["circle-color"] = "#BBD700";
    paint["circle-opacity"] = 0.38;
    paint["circle-radius"] = Json::array(
        {"interpolate", Json::array({"exponential", 2}), Json::array({"zoom"}), 0, 0, 20, groundRadius});
    paint["circle-stroke-width"] = 1;
    paint["circle-stroke-color"] = "#BBD700";
    Json layer = Json::object();
    layer["id"] = "circlefill";
    layer["type"] = "circle";
    layer["source"] = "mmyearthquakes3";
    layer["paint"] = std::move(paint);
    return QString::fromStdString(layer.dump());
}

}  // namespace darnovi
