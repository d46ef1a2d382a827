#pragma once
// The camera and the style content of the one map item (MapItem), and the calls a vector map's controller
// takes: style images, GeoJSON sources (clustered or not), layers from the map style format, camera set and
// flight, point to pixel and the features drawn at a pixel. The raster map and the vector-map screens share
// it: the item draws the tiles, then the style layers, then its own circles and markers.
//
// Every call of the vector-map kind completes later (after the event loop has turned) and can fail with a
// MapPlatformError, as a platform map's calls do: a source or layer id that is taken, a layer whose source is
// missing, a text that is not JSON, an image that does not decode, a call after the controller has gone, or a
// failure a test asked for (failNextCall). Removing a layer or source that is not there is no failure.
//
// Zoom: with styleZoomOffset 0 the zoom counts 256-unit tiles (the raster map's zoom); with 1 it counts as
// the vector map's style does, whose tiles are 512 units (zoom 20: about 0.075 m per pixel at the equator).
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "map/web_mercator.h"
#include "models/json_io.h"

namespace darnovi::map {

// A failure of a map call, as the map platform reports it.
class MapPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CameraPosition {
    LatLng target;
    double zoom = 0;
};

// A camera change: a new centre, a new zoom, or both.
struct CameraUpdate {
    std::optional<LatLng> target;
    std::optional<double> zoom;
};

// The last camera change asked of the controller, for the screens' tests.
struct CameraMove {
    CameraUpdate update;
    int durationMs = 0;
    int delayMs = 0;
    bool animated = false;
};

struct MapSourceFeature {
    LatLng point;
    Json properties = Json::object();
};

struct MapSource {
    QString id;
    bool cluster = false;
    int clusterMaxZoom = 14;
    double clusterRadius = 50;
    std::vector<MapSourceFeature> features;
};

struct MapLayer {
    QString id;
    QString type;  // "circle" or "symbol"
    QString source;
    Json filter;
    Json paint = Json::object();
    Json layout = Json::object();
};

// One feature as drawn at the current zoom: a point of a source or a cluster of them, as GeoJSON.
struct DrawnFeature {
    LatLng point;
    Json feature;  // {"type": "Feature", "properties": {...}, "geometry": {"type": "Point", ...}}
    const Json& properties() const { return feature["properties"]; }
};

class MapController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MapController belongs to a MapItem")
public:
    explicit MapController(QObject* parent = nullptr);
    ~MapController() override;

    // ---- The view: size, camera, conversions (synchronous; the item and the raster screens use these)
    void setViewportSize(const QSizeF& size);
    QSizeF viewportSize() const { return _viewport; }
    CameraPosition camera() const { return _camera; }
    double minZoom() const { return _minZoom; }
    double maxZoom() const { return _maxZoom; }
    void setZoomRange(double minZoom, double maxZoom);
    double styleZoomOffset() const { return _zoomOffset; }
    void setStyleZoomOffset(double offset);
    // Moves the camera at once (stops a flight); emits cameraChanged and cameraIdle.
    void jumpTo(std::optional<LatLng> target, std::optional<double> zoom);
    QPointF pixelOf(const LatLng& point) const;
    LatLng pointAt(const QPointF& pixel) const;

    // ---- The user's gestures, from the item
    void panBy(const QPointF& pixels);  // calls the move listener
    void zoomAround(const QPointF& pixel, double zoomDelta);
    void tapAt(const QPointF& pixel);  // calls the tap listener with the geographic point

    // ---- Style content as drawn (the item reads these)
    const std::vector<MapLayer>& layers() const { return _layers; }
    const MapSource* source(const QString& id) const;
    const QImage* image(const QString& name) const;
    // The features of a source at the current zoom: clusters where the source clusters, else its points.
    const std::vector<DrawnFeature>& drawnFeatures(const MapSource& source) const;
    // The drawn features of these layers (all layers for an empty list) that cover the pixel, top layer
    // first.
    Json featuresAt(const QPointF& pixel, const QStringList& layerIds) const;

    // ---- Calls of a vector map's controller
    QCoro::Task<> addImage(QString name, QByteArray bytes, int width, int height);
    QCoro::Task<> addSource(QString id, QString geoJson);
    QCoro::Task<> removeSource(QString id);
    QCoro::Task<> addLayer(QString layerJson);
    QCoro::Task<> removeLayer(QString id);
    QCoro::Task<CameraPosition> getCameraPosition();
    // Sets the camera at once.
    QCoro::Task<> setCamera(CameraUpdate update);
    // Starts a flight of `durationMs` after `delayMs`; completes when it has started.
    QCoro::Task<> flyCamera(CameraUpdate update, int durationMs, int delayMs);
    QCoro::Task<QPointF> toScreenLocation(LatLng point);
    QCoro::Task<Json> queryRenderedFeatures(QPointF pixel, QStringList layerIds);

    void setOnMapTap(std::function<void(LatLng)> listener) { _onTap = std::move(listener); }
    void setOnMove(std::function<void()> listener) { _onMove = std::move(listener); }

    // ---- For tests
    // The next `count` calls of this name ("addSource", "flyCamera", ...) fail with a MapPlatformError.
    void failNextCall(const QString& operation, int count = 1);
    // Every call of the vector-map kind that succeeded, in order: "addSource earthquakes", "removeLayer
    // clusters", "addImage marker1", "flyCamera" ...
    const QStringList& callLog() const { return _callLog; }
    void clearCallLog() { _callLog.clear(); }
    std::optional<CameraMove> lastCameraMove() const { return _lastMove; }
    bool flying() const { return _flight.isActive(); }
    // Flights take this share of their duration (tests: 0, the camera jumps to the flight's end).
    void setFlightTimeScale(double scale);

signals:
    void cameraChanged();
    void cameraIdle();  // the camera came to rest after a move
    void styleChanged();

private:
    QCoro::Task<> _callTurn(const char* operation);
    // Waits `ms` (0: a turn) while the map lives; "<operation>: the map is gone" when it goes meanwhile.
    QCoro::Task<> _wait(const char* operation, int ms);
    void _log(const QString& entry);
    void _setCamera(const LatLng& target, double zoom);
    void _flightStep();
    void _invalidate();
    QPointF _worldCentre() const;
    double _worldZoom() const { return _camera.zoom + _zoomOffset; }

    QSizeF _viewport{400, 400};
    CameraPosition _camera{{55.7522, 37.6155}, 17};
    double _minZoom = 0;
    double _maxZoom = 22;
    double _zoomOffset = 0;

    std::vector<MapLayer> _layers;
    std::map<QString, MapSource> _sources;
    QHash<QString, QImage> _images;
    // Drawn features per source at the zoom they were made for.
    mutable std::map<QString, std::pair<int, std::vector<DrawnFeature>>> _drawn;

    std::function<void(LatLng)> _onTap;
    std::function<void()> _onMove;
    QHash<QString, int> _failures;
    QStringList _callLog;
    std::optional<CameraMove> _lastMove;

    QTimer _flight;
    QElapsedTimer _flightClock;
    int _flightMs = 0;
    double _flightTimeScale = 1.0;
    CameraPosition _flightFrom;
    CameraPosition _flightTo;
};

// Points of a source grouped as a map clusters them at an integer zoom: in list order, each point not yet
// taken starts a group of itself and the untaken points within `radius` pixels of it; a group of two or more
// is a cluster feature at their mean position with the properties "cluster" true, "cluster_id",
// "point_count" and "point_count_abbreviated"; a lone point stays the source's feature.
std::vector<DrawnFeature> clusterFeatures(const MapSource& source, int zoom, double worldZoomOffset);

// A source text read as the map reads it: {"type": "geojson", "cluster", "clusterMaxZoom", "clusterRadius",
// "data": FeatureCollection}. Features whose coordinates are not numbers are skipped with a console line.
// Throws MapPlatformError for a text that is not such a source.
MapSource parseSource(const QString& id, const QString& text);
// A layer text in the map style format; throws MapPlatformError without "id", "type" or "source".
MapLayer parseLayer(const QString& text);

}  // namespace darnovi::map
