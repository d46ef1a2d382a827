// Drawing and gestures of the map item.
#include "map/map_item.h"

#include <QFile>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWheelEvent>

#include <cmath>

#include "map/map_expression.h"
#include "map/tile_loader.h"
#include "platform/console.h"

namespace darnovi::map {
namespace {

constexpr double kMaxTileZoom = 18;
constexpr QSizeF kMarkerBox{50, 60};
const char* const kMarkerSvg = ":/Darnovi/assets/images/my_marker.svg";

// A finite number from a QML value (a number or a numeric text), or nothing.
std::optional<double> numberOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QColor colorOf(const QVariant& v, const QColor& fallback) {
    if (v.canConvert<QColor>()) {
        const QColor c = v.value<QColor>();
        if (c.isValid()) return c;
    }
    const QColor c(v.toString());
    return c.isValid() ? c : fallback;
}

QColor styleColor(const Json& value, const ExpressionContext& context, const QColor& fallback) {
    try {
        const Json v = evaluateExpression(value, context);
        if (v.is_string()) {
            const QColor c(QString::fromStdString(v.get<std::string>()));
            if (c.isValid()) return c;
        }
    } catch (const ExpressionError&) {
    }
    return fallback;
}

// The tiles that cover a view of this size, each with the rectangle it is drawn in (columns beyond the
// antimeridian wrap round).
std::vector<std::pair<TileId, QRectF>> tilesInView(const CameraPosition& cam, double zoomOffset,
                                                   const QSizeF& size) {
    std::vector<std::pair<TileId, QRectF>> tiles;
    const double worldZoom = cam.zoom + zoomOffset;
    const int tileZoom = int(std::clamp(std::round(worldZoom), 0.0, kMaxTileZoom));
    const double tilePx = kTileSize * std::exp2(worldZoom - tileZoom);
    const QPointF centre = project(cam.target, worldZoom);
    const QPointF topLeft =
        centre - QPointF(size.width() / 2, size.height() / 2);  // world pixels at worldZoom
    const int count = 1 << tileZoom;
    const int x0 = int(std::floor(topLeft.x() / tilePx));
    const int y0 = int(std::floor(topLeft.y() / tilePx));
    const int x1 = int(std::floor((topLeft.x() + size.width()) / tilePx));
    const int y1 = int(std::floor((topLeft.y() + size.height()) / tilePx));
    for (int ty = std::max(0, y0); ty <= std::min(count - 1, y1); ++ty) {
        for (int tx = x0; tx <= x1; ++tx) {
            const int wrapped = ((tx % count) + count) % count;
            tiles.push_back({TileId{tileZoom, wrapped, ty},
                             QRectF(tx * tilePx - topLeft.x(), ty * tilePx - topLeft.y(), tilePx, tilePx)});
        }
    }
    return tiles;
}

}  // namespace

QVariantMap toVariant(const MapCircle& c) {
    return {
        {QStringLiteral("latitude"), c.centre.latitude}, {QStringLiteral("longitude"), c.centre.longitude},
        {QStringLiteral("radius"), c.radiusMetres},      {QStringLiteral("fillColor"), c.fill},
        {QStringLiteral("borderColor"), c.border},       {QStringLiteral("borderWidth"), c.borderWidth}};
}

QVariantMap toVariant(const MapMarker& m) {
    return {{QStringLiteral("latitude"), m.point.latitude},
            {QStringLiteral("longitude"), m.point.longitude},
            {QStringLiteral("color"), m.color},
            {QStringLiteral("text"), m.text}};
}

std::vector<MapCircle> circlesFrom(const QVariantList& list) {
    std::vector<MapCircle> out;
    for (int i = 0; i < list.size(); ++i) {
        const QVariantMap m = list[i].toMap();
        const auto lat = numberOf(m.value(QStringLiteral("latitude")));
        const auto lon = numberOf(m.value(QStringLiteral("longitude")));
        const auto radius = numberOf(m.value(QStringLiteral("radius")));
        if (!lat || !lon || !radius || *radius < 0) {
            consoleLine(
                QStringLiteral("Map: circle %1 left out, its centre or radius is not a number").arg(i));
            continue;
        }
        MapCircle c;
        c.centre = {*lat, *lon};
        c.radiusMetres = *radius;
        c.fill = colorOf(m.value(QStringLiteral("fillColor")), QColor(0xBB, 0xD7, 0x00, 0x61));
        c.border = colorOf(m.value(QStringLiteral("borderColor")), QColor(0xBB, 0xD7, 0x00));
        c.borderWidth = numberOf(m.value(QStringLiteral("borderWidth"))).value_or(1);
        out.push_back(c);
    }
    return out;
}

std::vector<MapMarker> markersFrom(const QVariantList& list) {
    std::vector<MapMarker> out;
    for (int i = 0; i < list.size(); ++i) {
        const QVariantMap m = list[i].toMap();
        const auto lat = numberOf(m.value(QStringLiteral("latitude")));
        const auto lon = numberOf(m.value(QStringLiteral("longitude")));
        if (!lat || !lon) {
            consoleLine(QStringLiteral("Map: marker %1 left out, its point is not a number").arg(i));
            continue;
        }
        out.push_back({{*lat, *lon},
                       colorOf(m.value(QStringLiteral("color")), QColor(0xFF, 0x8A, 0x00)),
                       m.value(QStringLiteral("text")).toString()});
    }
    return out;
}

MapItem::MapItem(QQuickItem* parent) : QQuickPaintedItem(parent), _controller(new MapController(this)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemHasContents, true);
    setFillColor(QColor(0xEE, 0xEE, 0xEA));
    setClip(true);
    connect(_controller, &MapController::cameraChanged, this, [this] {
        emit cameraChanged();
        update();
    });
    connect(_controller, &MapController::styleChanged, this, [this] { update(); });
    // At rest after a move, a flight, a pan or a zoom (not at a flight's frames, which would abort and ask
    // again tiles that the next frames leave): the downloads of the views that were left, which no other
    // map shows, are abandoned, so those of this view go out at once; tiles that failed before are asked
    // again.
    connect(_controller, &MapController::cameraIdle, this, [this] {
        if (!_tiles) return;
        QList<TileId> shown;
        for (const auto& [id, rect] :
             tilesInView(_controller->camera(), _controller->styleZoomOffset(), size()))
            shown << id;
        _tiles->settle(this, shown);
        _asking = _tiles->newAsking();
        update();
    });
}

MapItem::~MapItem() {
    disconnect(_tilesConnection);
    if (_tiles) _tiles->forget(this);
}

void MapItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    if (_tiles) return;
    // The engine's loader lives on the item's own thread: drawing runs on the render thread and only reads
    // the caches. The loader's settings also pace the camera's flights.
    if (TileLoader* loader = TileLoader::of(qmlEngine(this))) {
        setTileLoader(loader);
        _controller->setFlightTimeScale(loader->settings().flightTimeScale);
    }
}

void MapItem::setLatitude(double v) {
    if (!std::isfinite(v)) return;
    _controller->jumpTo(LatLng{v, longitude()}, std::nullopt);
}

void MapItem::setLongitude(double v) {
    if (!std::isfinite(v)) return;
    _controller->jumpTo(LatLng{latitude(), v}, std::nullopt);
}

void MapItem::setZoom(double v) {
    if (!std::isfinite(v)) return;
    _controller->jumpTo(std::nullopt, v);
}

void MapItem::setMinZoom(double v) {
    _controller->setZoomRange(v, maxZoom());
    emit zoomRangeChanged();
}

void MapItem::setMaxZoom(double v) {
    _controller->setZoomRange(minZoom(), v);
    emit zoomRangeChanged();
}

void MapItem::setStyleZoom(bool on) {
    if (on == styleZoom()) return;
    _controller->setStyleZoomOffset(on ? 1 : 0);
    emit styleZoomChanged();
}

void MapItem::setCircles(const QVariantList& circles) {
    _circlesVariant = circles;
    _circles = circlesFrom(circles);
    emit circlesChanged();
    update();
}

void MapItem::setMarkers(const QVariantList& markers) {
    _markersVariant = markers;
    _markers = markersFrom(markers);
    emit markersChanged();
    update();
}

void MapItem::setTileLoader(TileLoader* loader) {
    disconnect(_tilesConnection);
    // The map leaves its old loader as a closed map, and opens at a new asking of the new one: tiles that
    // failed before are asked again.
    if (_tiles && _tiles != loader) _tiles->forget(this);
    _tiles = loader;
    if (_tiles) {
        _asking = _tiles->newAsking();
        _tilesConnection = connect(_tiles, &TileLoader::tileReady, this, [this] { update(); });
    }
    update();
}

void MapItem::moveTo(double latitude, double longitude, double zoom) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(zoom)) {
        consoleLine(QStringLiteral("Map: move left out, the point or zoom is not a number"));
        return;
    }
    _controller->jumpTo(LatLng{latitude, longitude}, zoom);
}

QPointF MapItem::pixelOf(double latitude, double longitude) const {
    return _controller->pixelOf({latitude, longitude});
}

void MapItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    _controller->setViewportSize(newGeometry.size());
}

// ---- Drawing

void MapItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    _paintTiles(painter);
    _paintLayers(painter);
    _paintCircles(painter);
    _paintMarkers(painter);
}

void MapItem::_paintTiles(QPainter* painter) {
    TileLoader* loader = _tiles;
    if (!loader) return;
    QList<TileId> missing;
    for (const auto& [id, target] :
         tilesInView(_controller->camera(), _controller->styleZoomOffset(), QSizeF(width(), height()))) {
        const std::optional<QImage> image = loader->cached(id);
        if (!image) {
            // Asked for when wanted; one under way (asked for by another map) is held for this map too.
            if (loader->wanted(id, _asking) || loader->underWay(id)) missing << id;
            continue;
        }
        painter->drawImage(target, *image);
    }
    // Downloads start on the loader's thread, after this drawing, for this map while it is open and its
    // camera has not come to rest elsewhere since (a newer asking: the view drawn here was left).
    if (!missing.isEmpty())
        QMetaObject::invokeMethod(
            loader,
            [loader = QPointer<TileLoader>(loader), map = QPointer<MapItem>(this), missing,
             asking = _asking] {
                if (loader && map && map->_asking == asking) loader->request(missing, map, asking);
            },
            Qt::QueuedConnection);
}

void MapItem::_paintLayers(QPainter* painter) {
    const double zoom = _controller->camera().zoom;
    const QRectF area(-100, -100, width() + 200, height() + 200);
    for (const MapLayer& layer : _controller->layers()) {
        const MapSource* source = _controller->source(layer.source);
        if (!source) continue;
        for (const DrawnFeature& f : _controller->drawnFeatures(*source)) {
            const QPointF at = _controller->pixelOf(f.point);
            if (!area.contains(at)) continue;
            const ExpressionContext context{zoom, &f.properties()};
            if (!evaluateFilter(layer.filter, context)) continue;
            if (layer.type == QLatin1String("circle")) {
                const double radius = evaluateNumber(layer.paint.value("circle-radius", Json(5)), context, 5);
                if (radius <= 0) continue;
                QColor fill =
                    styleColor(layer.paint.value("circle-color", Json("#000000")), context, Qt::black);
                fill.setAlphaF(std::clamp(
                    evaluateNumber(layer.paint.value("circle-opacity", Json(1)), context, 1), 0.0, 1.0));
                const double stroke =
                    evaluateNumber(layer.paint.value("circle-stroke-width", Json(0)), context, 0);
                const QColor strokeColor =
                    styleColor(layer.paint.value("circle-stroke-color", Json("#000000")), context, Qt::black);
                painter->setBrush(fill);
                painter->setPen(stroke > 0 ? QPen(strokeColor, stroke) : QPen(Qt::NoPen));
                painter->drawEllipse(at, radius, radius);
                continue;
            }
            if (layer.layout.contains("icon-image")) {
                Json name;
                try {
                    name = evaluateExpression(layer.layout["icon-image"], context);
                } catch (const ExpressionError&) {
                }
                const QImage* image =
                    name.is_string() ? _controller->image(QString::fromStdString(name.get<std::string>()))
                                     : nullptr;
                if (image) {
                    const double s = evaluateNumber(layer.layout.value("icon-size", Json(1)), context, 1);
                    const QSizeF size(image->width() * s, image->height() * s);
                    const bool bottom = layer.layout.value("icon-anchor", Json("center")) == "bottom";
                    const QRectF box(at.x() - size.width() / 2,
                                     bottom ? at.y() - size.height() : at.y() - size.height() / 2,
                                     size.width(), size.height());
                    painter->drawImage(box, *image);
                }
            }
            if (layer.layout.contains("text-field")) {
                Json text;
                try {
                    text = evaluateExpression(layer.layout["text-field"], context);
                } catch (const ExpressionError&) {
                }
                const QString label = text.is_string()   ? QString::fromStdString(text.get<std::string>())
                                      : text.is_number() ? QString::number(text.get<double>())
                                                         : QString();
                if (label.isEmpty()) continue;
                QFont font = painter->font();
                font.setPixelSize(
                    int(evaluateNumber(layer.layout.value("text-size", Json(12)), context, 12)));
                font.setBold(true);
                painter->setFont(font);
                painter->setPen(
                    styleColor(layer.paint.value("text-color", Json("#000000")), context, Qt::black));
                painter->drawText(QRectF(at.x() - 40, at.y() - 20, 80, 40), Qt::AlignCenter, label);
            }
        }
    }
}

void MapItem::_paintCircles(QPainter* painter) {
    const double worldZoom = _controller->camera().zoom + _controller->styleZoomOffset();
    for (const MapCircle& c : _circles) {
        const QPointF at = _controller->pixelOf(c.centre);
        const double radius = c.radiusMetres / metresPerPixel(c.centre.latitude, worldZoom);
        if (!std::isfinite(radius)) continue;
        painter->setBrush(c.fill);
        painter->setPen(c.borderWidth > 0 ? QPen(c.border, c.borderWidth) : QPen(Qt::NoPen));
        painter->drawEllipse(at, radius, radius);
    }
}

const QImage& MapItem::_markerImage(const QColor& tint) {
    auto it = _tintedMarkers.find(tint.rgba());
    if (it != _tintedMarkers.end()) return it.value();
    QImage image(kMarkerBox.toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer svg{QString::fromLatin1(kMarkerSvg)};
    QPainter p(&image);
    if (svg.isValid()) {
        svg.render(&p, QRectF(QPointF(0, 0), image.size()));
    } else {
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(QPointF(0, 0), image.size()));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), tint);
    p.end();
    return _tintedMarkers.insert(tint.rgba(), image).value();
}

void MapItem::_paintMarkers(QPainter* painter) {
    QFont font = painter->font();
    font.setPointSize(11);
    for (const MapMarker& m : _markers) {
        const QPointF at = _controller->pixelOf(m.point);
        const QRectF box(at.x() - kMarkerBox.width() / 2, at.y() - kMarkerBox.height() / 2,
                         kMarkerBox.width(), kMarkerBox.height());
        painter->drawImage(box, _markerImage(m.color));
        if (m.text.isEmpty()) continue;
        painter->setFont(font);
        painter->setPen(Qt::white);
        // The label and a line break: the text stands above the middle of the picture.
        painter->drawText(box.adjusted(-20, 0, 20, 0), Qt::AlignCenter, m.text + QLatin1Char('\n'));
    }
}

// ---- Gestures

void MapItem::mousePressEvent(QMouseEvent* event) {
    if (!_interactive) {
        event->ignore();
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressAt = _lastAt = event->position();
    event->accept();
}

void MapItem::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return;
    const QPointF at = event->position();
    if (!_dragging && (at - _pressAt).manhattanLength() < 6) return;
    _dragging = true;
    _controller->panBy(at - _lastAt);
    _lastAt = at;
    event->accept();
}

void MapItem::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressed) return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        emit _controller->cameraIdle();
    } else {
        const LatLng point = _controller->pointAt(event->position());
        _controller->tapAt(event->position());
        emit tapped(point.latitude, point.longitude);
    }
    event->accept();
}

void MapItem::wheelEvent(QWheelEvent* event) {
    if (!_interactive) {
        event->ignore();
        return;
    }
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) _controller->zoomAround(event->position(), steps * 0.5);
    event->accept();
}

}  // namespace darnovi::map
