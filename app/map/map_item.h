#pragma once
// MapItem: the one map of the program's screens, a QML item (import Darnovi).
//
// Bottom to top it draws: raster tiles (EPSG:3857, 256 units, from TileLoader), the style layers of its
// controller (the vector-map calls of the phone screens: GeoJSON sources, clusters, circle and symbol
// layers), the circles of `circles` (radii in metres) and the markers of `markers` (centred on their points).
//
//   MapItem {
//       latitude: 55.7522; longitude: 37.6155; zoom: 17; maxZoom: 18
//       circles: [{latitude: 55.75, longitude: 37.61, radius: 200, fillColor: "#61BBD700",
//                  borderColor: "#BBD700", borderWidth: 1}]
//       markers: [{latitude: 55.75, longitude: 37.61, color: "#7A8C00", text: "Объект"}]
//   }
//   map.moveTo(lat, lon, 17)
//
// A circle or marker whose coordinates or radius are not numbers is left out with a console line.
// Tiles that failed are asked again when the map opens and after each pan or zoom (TileLoader's askings).
// When the camera comes to rest (a move, a flight's end, a pan, a zoom) the downloads of tiles the view no
// longer shows are abandoned unless another map shows them, and closing the map abandons those asked for it
// alone: a slow tile server's connections are not held for a place the map has left.
// Dragging pans (and calls the controller's move listener), the wheel zooms around the cursor, a click
// without a drag is a tap (the controller's tap listener, and `tapped`).
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>

#include <vector>

#include "map/map_controller.h"

namespace darnovi::map {

class TileLoader;

struct MapCircle {
    LatLng centre;
    double radiusMetres = 0;
    QColor fill;
    QColor border;
    double borderWidth = 1;
};

struct MapMarker {
    LatLng point;
    QColor color;
    QString text;
};

// The QML forms of the two, and back (an entry that is not numbers is left out with a console line).
QVariantMap toVariant(const MapCircle& circle);
QVariantMap toVariant(const MapMarker& marker);
std::vector<MapCircle> circlesFrom(const QVariantList& list);
std::vector<MapMarker> markersFrom(const QVariantList& list);

class MapItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY cameraChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY cameraChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY cameraChanged)
    Q_PROPERTY(double minZoom READ minZoom WRITE setMinZoom NOTIFY zoomRangeChanged)
    Q_PROPERTY(double maxZoom READ maxZoom WRITE setMaxZoom NOTIFY zoomRangeChanged)
    Q_PROPERTY(bool styleZoom READ styleZoom WRITE setStyleZoom NOTIFY styleZoomChanged)
    Q_PROPERTY(bool interactive MEMBER _interactive NOTIFY interactiveChanged)
    Q_PROPERTY(QVariantList circles READ circles WRITE setCircles NOTIFY circlesChanged)
    Q_PROPERTY(QVariantList markers READ markers WRITE setMarkers NOTIFY markersChanged)
    Q_PROPERTY(darnovi::map::MapController* controller READ controller CONSTANT)
public:
    explicit MapItem(QQuickItem* parent = nullptr);
    ~MapItem() override;

    double latitude() const { return _controller->camera().target.latitude; }
    double longitude() const { return _controller->camera().target.longitude; }
    double zoom() const { return _controller->camera().zoom; }
    void setLatitude(double v);
    void setLongitude(double v);
    void setZoom(double v);
    double minZoom() const { return _controller->minZoom(); }
    double maxZoom() const { return _controller->maxZoom(); }
    void setMinZoom(double v);
    void setMaxZoom(double v);
    // Zoom counted as the vector map counts it (512-unit tiles): the phone screens' zoom levels.
    bool styleZoom() const { return _controller->styleZoomOffset() != 0; }
    void setStyleZoom(bool on);

    QVariantList circles() const { return _circlesVariant; }
    void setCircles(const QVariantList& circles);
    QVariantList markers() const { return _markersVariant; }
    void setMarkers(const QVariantList& markers);
    const std::vector<MapCircle>& circleList() const { return _circles; }
    const std::vector<MapMarker>& markerList() const { return _markers; }

    MapController* controller() const { return _controller; }
    void setTileLoader(TileLoader* loader);

    Q_INVOKABLE void moveTo(double latitude, double longitude, double zoom);
    // The pixel of a point in the item (for tests and overlays).
    Q_INVOKABLE QPointF pixelOf(double latitude, double longitude) const;

    void paint(QPainter* painter) override;

signals:
    void cameraChanged();
    void zoomRangeChanged();
    void styleZoomChanged();
    void interactiveChanged();
    void circlesChanged();
    void markersChanged();
    void tapped(double latitude, double longitude);

protected:
    // Made by a view: takes the tile loader of its engine (TileLoader::of) unless one was set.
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _paintTiles(QPainter* painter);
    void _paintLayers(QPainter* painter);
    void _paintCircles(QPainter* painter);
    void _paintMarkers(QPainter* painter);
    const QImage& _markerImage(const QColor& tint);

    MapController* _controller;
    QPointer<TileLoader> _tiles;
    QMetaObject::Connection _tilesConnection;
    int _asking = 0;  // the loader's asking this map draws at: taken when it opened or came to rest
    bool _interactive = true;
    QVariantList _circlesVariant;
    QVariantList _markersVariant;
    std::vector<MapCircle> _circles;
    std::vector<MapMarker> _markers;
    QHash<QRgb, QImage> _tintedMarkers;
    QPointF _pressAt;
    QPointF _lastAt;
    bool _dragging = false;
    bool _pressed = false;
};

}  // namespace darnovi::map
