// The map's camera and style content, and the asynchronous calls of a vector map over them.
#include "map/map_controller.h"

#include <QPointer>

#include <cmath>
#include <unordered_map>

#include "common/wait_gate.h"
#include "common/while_alive.h"
#include "map/map_expression.h"
#include "models/decode.h"
#include "platform/console.h"

namespace darnovi::map {
namespace {

Json pointFeature(const LatLng& p, Json properties) {
    return Json{
        {"type", "Feature"},
        {"properties", std::move(properties)},
        {"geometry", Json{{"type", "Point"}, {"coordinates", Json::array({p.longitude, p.latitude})}}}};
}

QString abbreviated(qsizetype n) {
    if (n < 1000) return QString::number(n);
    if (n < 10000) return QString::number(std::round(n / 100.0) / 10.0) + QLatin1Char('k');
    return QString::number(std::round(n / 1000.0)) + QLatin1Char('k');
}

bool finite(const Json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}

double easeInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

}  // namespace

// ---- Reading sources and layers

MapSource parseSource(const QString& id, const QString& text) {
    const Decoded<Json> parsed = parseJson(text.toUtf8());
    if (!parsed)
        throw MapPlatformError("source " + id.toStdString() + " is not JSON: " + parsed.error.toStdString());
    const Json& j = *parsed.value;
    if (!j.is_object() || j.value("type", Json()) != "geojson")
        throw MapPlatformError("source " + id.toStdString() + " is not a GeoJSON source");
    MapSource source;
    source.id = id;
    const Json cluster = j.value("cluster", Json(false));
    source.cluster = cluster.is_boolean() && cluster.get<bool>();
    if (j.contains("clusterMaxZoom") && finite(j["clusterMaxZoom"]))
        source.clusterMaxZoom = int(j["clusterMaxZoom"].get<double>());
    if (j.contains("clusterRadius") && finite(j["clusterRadius"]))
        source.clusterRadius = j["clusterRadius"].get<double>();
    const Json data = j.value("data", Json());
    if (!data.is_object()) throw MapPlatformError("source " + id.toStdString() + " has no GeoJSON data");
    Json features = Json::array();
    if (data.value("type", Json()) == "FeatureCollection") {
        features = data.value("features", Json::array());
        if (!features.is_array())
            throw MapPlatformError("source " + id.toStdString() + ": \"features\" is not a list");
    } else if (data.value("type", Json()) == "Feature") {
        features.push_back(data);
    } else {
        throw MapPlatformError("source " + id.toStdString() + ": data is no feature collection");
    }
    int index = -1;
    for (const Json& f : features) {
        ++index;
        const Json geometry = f.is_object() ? f.value("geometry", Json()) : Json();
        const Json coords = geometry.is_object() ? geometry.value("coordinates", Json()) : Json();
        if (!geometry.is_object() || geometry.value("type", Json()) != "Point" || !coords.is_array() ||
            coords.size() < 2 || !finite(coords[0]) || !finite(coords[1])) {
            consoleLine(QStringLiteral("Map source %1: feature %2 skipped, its point is not two numbers")
                            .arg(id)
                            .arg(index));
            continue;
        }
        MapSourceFeature feature;
        feature.point = {coords[1].get<double>(), coords[0].get<double>()};
        const Json props = f.value("properties", Json());
        feature.properties = props.is_object() ? props : Json::object();
        source.features.push_back(std::move(feature));
    }
    return source;
}

MapLayer parseLayer(const QString& text) {
    const Decoded<Json> parsed = parseJson(text.toUtf8());
    if (!parsed) throw MapPlatformError("layer is not JSON: " + parsed.error.toStdString());
    const Json& j = *parsed.value;
    if (!j.is_object()) throw MapPlatformError("layer is not an object");
    for (const char* key : {"id", "type", "source"})
        if (!j.contains(key) || !j[key].is_string())
            throw MapPlatformError(std::string("layer without \"") + key + "\"");
    MapLayer layer;
    layer.id = QString::fromStdString(j["id"].get<std::string>());
    layer.type = QString::fromStdString(j["type"].get<std::string>());
    layer.source = QString::fromStdString(j["source"].get<std::string>());
    if (layer.type != QLatin1String("circle") && layer.type != QLatin1String("symbol"))
        throw MapPlatformError("layer " + layer.id.toStdString() + ": type " + layer.type.toStdString() +
                               " is not drawn here");
    layer.filter = j.value("filter", Json());
    const Json paint = j.value("paint", Json::object());
    const Json layout = j.value("layout", Json::object());
    layer.paint = paint.is_object() ? paint : Json::object();
    layer.layout = layout.is_object() ? layout : Json::object();
    return layer;
}

// ---- Clustering

std::vector<DrawnFeature> clusterFeatures(const MapSource& source, int zoom, double worldZoomOffset) {
    std::vector<DrawnFeature> out;
    const bool clustered = source.cluster && zoom <= source.clusterMaxZoom;
    if (!clustered) {
        out.reserve(source.features.size());
        for (const MapSourceFeature& f : source.features)
            out.push_back({f.point, pointFeature(f.point, f.properties)});
        return out;
    }
    const double worldZoom = zoom + worldZoomOffset;
    const double r = std::max(source.clusterRadius, 1e-6);
    const std::size_t n = source.features.size();
    std::vector<QPointF> px(n);
    std::unordered_map<qint64, std::vector<std::size_t>> grid;
    auto cellKey = [](qint64 cx, qint64 cy) { return (cx << 32) ^ (cy & 0xffffffff); };
    for (std::size_t i = 0; i < n; ++i) {
        px[i] = project(source.features[i].point, worldZoom);
        grid[cellKey(qint64(std::floor(px[i].x() / r)), qint64(std::floor(px[i].y() / r)))].push_back(i);
    }
    std::vector<bool> taken(n, false);
    int clusterId = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (taken[i]) continue;
        taken[i] = true;
        std::vector<std::size_t> members{i};
        const qint64 cx = qint64(std::floor(px[i].x() / r)), cy = qint64(std::floor(px[i].y() / r));
        for (qint64 dx = -1; dx <= 1; ++dx)
            for (qint64 dy = -1; dy <= 1; ++dy) {
                auto it = grid.find(cellKey(cx + dx, cy + dy));
                if (it == grid.end()) continue;
                for (std::size_t k : it->second) {
                    if (taken[k]) continue;
                    const QPointF d = px[k] - px[i];
                    if (d.x() * d.x() + d.y() * d.y() <= r * r) {
                        taken[k] = true;
                        members.push_back(k);
                    }
                }
            }
        if (members.size() == 1) {
            const MapSourceFeature& f = source.features[i];
            out.push_back({f.point, pointFeature(f.point, f.properties)});
            continue;
        }
        std::sort(members.begin(), members.end());
        QPointF sum;
        for (std::size_t k : members) sum += px[k];
        const LatLng centre = unproject(sum / double(members.size()), worldZoom);
        Json props{{"cluster", true},
                   {"cluster_id", clusterId++},
                   {"point_count", members.size()},
                   {"point_count_abbreviated", abbreviated(qsizetype(members.size())).toStdString()}};
        out.push_back({centre, pointFeature(centre, std::move(props))});
    }
    return out;
}

// ---- The controller

MapController::MapController(QObject* parent) : QObject(parent) {
    _flight.setInterval(16);
    connect(&_flight, &QTimer::timeout, this, &MapController::_flightStep);
}

MapController::~MapController() = default;

void MapController::setFlightTimeScale(double scale) {
    _flightTimeScale = std::max(0.0, scale);
}

void MapController::setViewportSize(const QSizeF& size) {
    if (size.isEmpty() || size == _viewport) return;
    _viewport = size;
    emit cameraChanged();
}

void MapController::setZoomRange(double minZoom, double maxZoom) {
    _minZoom = minZoom;
    _maxZoom = std::max(minZoom, maxZoom);
    _setCamera(_camera.target, _camera.zoom);
}

void MapController::setStyleZoomOffset(double offset) {
    _zoomOffset = offset;
    _invalidate();
    emit cameraChanged();
}

void MapController::_setCamera(const LatLng& target, double zoom) {
    LatLng t = target;
    t.latitude = std::clamp(t.latitude, -kMaxLatitude, kMaxLatitude);
    if (std::isfinite(t.longitude)) t.longitude = std::remainder(t.longitude, 360.0);
    if (!std::isfinite(t.latitude) || !std::isfinite(t.longitude)) t = _camera.target;
    if (!std::isfinite(zoom)) zoom = _camera.zoom;
    zoom = std::clamp(zoom, _minZoom, _maxZoom);
    const int before = int(std::floor(_camera.zoom));
    _camera = {t, zoom};
    if (int(std::floor(zoom)) != before) _drawn.clear();
    emit cameraChanged();
}

void MapController::jumpTo(std::optional<LatLng> target, std::optional<double> zoom) {
    _flight.stop();
    _setCamera(target.value_or(_camera.target), zoom.value_or(_camera.zoom));
    emit cameraIdle();
}

QPointF MapController::_worldCentre() const {
    return project(_camera.target, _worldZoom());
}

QPointF MapController::pixelOf(const LatLng& point) const {
    const QPointF world = project(point, _worldZoom());
    return world - _worldCentre() + QPointF(_viewport.width() / 2, _viewport.height() / 2);
}

LatLng MapController::pointAt(const QPointF& pixel) const {
    const QPointF world = _worldCentre() + pixel - QPointF(_viewport.width() / 2, _viewport.height() / 2);
    return unproject(world, _worldZoom());
}

void MapController::panBy(const QPointF& pixels) {
    _flight.stop();
    const QPointF centre = _worldCentre() - pixels;
    _setCamera(unproject(centre, _worldZoom()), _camera.zoom);
    if (_onMove) _onMove();
}

void MapController::zoomAround(const QPointF& pixel, double zoomDelta) {
    _flight.stop();
    const LatLng anchor = pointAt(pixel);
    const double zoom = std::clamp(_camera.zoom + zoomDelta, _minZoom, _maxZoom);
    // Keep the geographic point under the pixel where it is.
    const QPointF anchorWorld = project(anchor, zoom + _zoomOffset);
    const QPointF centreWorld = anchorWorld - pixel + QPointF(_viewport.width() / 2, _viewport.height() / 2);
    _setCamera(unproject(centreWorld, zoom + _zoomOffset), zoom);
    emit cameraIdle();
}

void MapController::tapAt(const QPointF& pixel) {
    if (_onTap) _onTap(pointAt(pixel));
}

// ---- Content

void MapController::_invalidate() {
    _drawn.clear();
    emit styleChanged();
}

const MapSource* MapController::source(const QString& id) const {
    auto it = _sources.find(id);
    return it == _sources.end() ? nullptr : &it->second;
}

const QImage* MapController::image(const QString& name) const {
    auto it = _images.constFind(name);
    return it == _images.constEnd() ? nullptr : &it.value();
}

const std::vector<DrawnFeature>& MapController::drawnFeatures(const MapSource& source) const {
    const int zoom = int(std::floor(_camera.zoom));
    auto it = _drawn.find(source.id);
    if (it != _drawn.end() && it->second.first == zoom) return it->second.second;
    auto& slot = _drawn[source.id];
    slot = {zoom, clusterFeatures(source, zoom, _zoomOffset)};
    return slot.second;
}

Json MapController::featuresAt(const QPointF& pixel, const QStringList& layerIds) const {
    Json found = Json::array();
    for (auto layer = _layers.rbegin(); layer != _layers.rend(); ++layer) {
        if (!layerIds.isEmpty() && !layerIds.contains(layer->id)) continue;
        const MapSource* src = source(layer->source);
        if (!src) continue;
        for (const DrawnFeature& f : drawnFeatures(*src)) {
            const ExpressionContext context{_camera.zoom, &f.properties()};
            if (!evaluateFilter(layer->filter, context)) continue;
            const QPointF at = pixelOf(f.point);
            QRectF box;
            if (layer->type == QLatin1String("circle")) {
                const double radius =
                    evaluateNumber(layer->paint.value("circle-radius", Json(5)), context, 5) +
                    evaluateNumber(layer->paint.value("circle-stroke-width", Json(0)), context, 0);
                box = QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius);
                const QPointF d = pixel - at;
                if (d.x() * d.x() + d.y() * d.y() > radius * radius) continue;
            } else {
                QSizeF size(20, 20);
                if (layer->layout.contains("icon-image")) {
                    Json name;
                    try {
                        name = evaluateExpression(layer->layout["icon-image"], context);
                    } catch (const ExpressionError&) {
                    }
                    const QImage* img =
                        name.is_string() ? image(QString::fromStdString(name.get<std::string>())) : nullptr;
                    if (img) {
                        const double scale =
                            evaluateNumber(layer->layout.value("icon-size", Json(1)), context, 1);
                        size = QSizeF(img->width() * scale, img->height() * scale);
                    }
                }
                const bool bottom = layer->layout.value("icon-anchor", Json("center")) == "bottom";
                box = QRectF(at.x() - size.width() / 2,
                             bottom ? at.y() - size.height() : at.y() - size.height() / 2, size.width(),
                             size.height());
                if (!box.contains(pixel)) continue;
            }
            Json feature = f.feature;
            feature["layer"] = Json{{"id", layer->id.toStdString()}};
            feature["source"] = src->id.toStdString();
            found.push_back(std::move(feature));
        }
    }
    return found;
}

// ---- Calls of a vector map

void MapController::failNextCall(const QString& operation, int count) {
    _failures[operation] += count;
}

void MapController::_log(const QString& entry) {
    _callLog << entry;
}

namespace {
// Ends `ms` later (at 0, on a later turn of the event loop). It uses nothing of the map, which may go first.
QCoro::Task<> later(int ms) {
    WaitGate gate;
    QTimer::singleShot(ms, &gate, [&gate] { gate.finish(); });
    auto waited = qCoro(&gate, &WaitGate::done);
    co_await waited;
}
}  // namespace

QCoro::Task<> MapController::_wait(const char* operation, int ms) {
    try {
        auto waiting = whileAlive(this, later(ms));
        co_await waiting;
    } catch (const OwnerGone&) {
        throw MapPlatformError(std::string(operation) + ": the map is gone");
    }
}

QCoro::Task<> MapController::_callTurn(const char* operation) {
    auto turn = _wait(operation, 0);
    co_await turn;
    const QString name = QString::fromLatin1(operation);
    auto it = _failures.find(name);
    if (it != _failures.end() && it.value() > 0) {
        if (--it.value() == 0) _failures.erase(it);
        throw MapPlatformError(std::string(operation) + " failed");
    }
}

QCoro::Task<> MapController::addImage(QString name, QByteArray bytes, int width, int height) {
    auto turn = _callTurn("addImage");
    co_await turn;
    QImage img = QImage::fromData(bytes);
    if (img.isNull()) throw MapPlatformError("image " + name.toStdString() + " does not decode");
    if (width > 0 && height > 0 && img.size() != QSize(width, height))
        img = img.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    _images.insert(name, img);
    _log(QStringLiteral("addImage ") + name);
    emit styleChanged();
}

QCoro::Task<> MapController::addSource(QString id, QString geoJson) {
    auto turn = _callTurn("addSource");
    co_await turn;
    if (_sources.count(id)) throw MapPlatformError("source " + id.toStdString() + " already exists");
    MapSource parsed = parseSource(id, geoJson);
    _sources[id] = std::move(parsed);
    _log(QStringLiteral("addSource ") + id);
    _invalidate();
}

QCoro::Task<> MapController::removeSource(QString id) {
    auto turn = _callTurn("removeSource");
    co_await turn;
    for (const MapLayer& l : _layers)
        if (l.source == id)
            throw MapPlatformError("source " + id.toStdString() + " is in use by layer " +
                                   l.id.toStdString());
    if (_sources.erase(id) == 0) co_return;
    _log(QStringLiteral("removeSource ") + id);
    _invalidate();
}

QCoro::Task<> MapController::addLayer(QString layerJson) {
    auto turn = _callTurn("addLayer");
    co_await turn;
    MapLayer layer = parseLayer(layerJson);
    for (const MapLayer& l : _layers)
        if (l.id == layer.id) throw MapPlatformError("layer " + layer.id.toStdString() + " already exists");
    if (!_sources.count(layer.source))
        throw MapPlatformError("layer " + layer.id.toStdString() + ": source " + layer.source.toStdString() +
                               " is missing");
    _log(QStringLiteral("addLayer ") + layer.id);
    _layers.push_back(std::move(layer));
    _invalidate();
}

QCoro::Task<> MapController::removeLayer(QString id) {
    auto turn = _callTurn("removeLayer");
    co_await turn;
    auto it = std::find_if(_layers.begin(), _layers.end(), [&id](const MapLayer& l) { return l.id == id; });
    if (it == _layers.end()) co_return;
    _layers.erase(it);
    _log(QStringLiteral("removeLayer ") + id);
    _invalidate();
}

QCoro::Task<CameraPosition> MapController::getCameraPosition() {
    auto turn = _callTurn("getCameraPosition");
    co_await turn;
    co_return _camera;
}

QCoro::Task<> MapController::setCamera(CameraUpdate update) {
    auto turn = _callTurn("setCamera");
    co_await turn;
    _lastMove = CameraMove{update, 0, 0, false};
    _log(QStringLiteral("setCamera"));
    jumpTo(update.target, update.zoom);
}

QCoro::Task<> MapController::flyCamera(CameraUpdate update, int durationMs, int delayMs) {
    auto turn = _callTurn("flyCamera");
    co_await turn;
    if (delayMs > 0) {
        auto delay = _wait("flyCamera", delayMs);
        co_await delay;
    }
    _lastMove = CameraMove{update, durationMs, delayMs, true};
    _log(QStringLiteral("flyCamera"));
    _flightFrom = _camera;
    _flightTo = {update.target.value_or(_camera.target), update.zoom.value_or(_camera.zoom)};
    _flightMs = int(durationMs * _flightTimeScale);
    if (_flightMs <= 0) {
        jumpTo(_flightTo.target, _flightTo.zoom);
        co_return;
    }
    _flightClock.start();
    _flight.start();
}

void MapController::_flightStep() {
    const double t = std::min(1.0, double(_flightClock.elapsed()) / _flightMs);
    const double k = easeInOut(t);
    const LatLng target{
        _flightFrom.target.latitude + (_flightTo.target.latitude - _flightFrom.target.latitude) * k,
        _flightFrom.target.longitude + (_flightTo.target.longitude - _flightFrom.target.longitude) * k};
    _setCamera(target, _flightFrom.zoom + (_flightTo.zoom - _flightFrom.zoom) * k);
    if (t >= 1.0) {
        _flight.stop();
        emit cameraIdle();
    }
}

QCoro::Task<QPointF> MapController::toScreenLocation(LatLng point) {
    auto turn = _callTurn("toScreenLocation");
    co_await turn;
    co_return pixelOf(point);
}

QCoro::Task<Json> MapController::queryRenderedFeatures(QPointF pixel, QStringList layerIds) {
    auto turn = _callTurn("queryRenderedFeatures");
    co_await turn;
    co_return featuresAt(pixel, layerIds);
}

}  // namespace darnovi::map
