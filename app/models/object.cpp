/*
 * Reads work objects with their geofence areas, writes them back, and answers for radius and
 * coordinates with plain numbers that have defaults. OObject::fromJson reads its texts strictly
 * but passes "track_areas" down through the tryParse methods, which drop parts they cannot use
 * instead of failing. The exception is an area's own "uuid" and "type", which are read strictly
 * and can still make the whole object fail. The last types carry a position out in a request and
 * bring back at most one object.
 */
#include "models/object.h"

namespace darnovi {

using json::put;
using json::read;

// The test is on whether a coordinate is set, not on its value, so 0 counts. {"latitude": "55.7"}
// gives a point without longitude, while {"latitude": "abc"} gives nothing.
std::optional<TrackPoint> TrackPoint::tryParse(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    TrackPoint p = fromJson(j);
    if (!p.latitude && !p.longitude) return std::nullopt;
    return p;
}

// Takes numbers as well as numeric texts; a value that cannot be read leaves its coordinate empty
// without throwing.
TrackPoint TrackPoint::fromJson(const Json& j) {
    TrackPoint p;
    if (const Json* v = json::member(j, "latitude")) p.latitude = json::looseDouble(*v);
    if (const Json* v = json::member(j, "longitude")) p.longitude = json::looseDouble(*v);
    return p;
}

Json TrackPoint::toJson() const {
    Json j = Json::object();
    put(j, "latitude", latitude);
    put(j, "longitude", longitude);
    return j;
}

QString TrackPoint::toString() const {
    return text::Form("TrackPoint").add("latitude", latitude).add("longitude", longitude).str();
}

// Any JSON object gives a record, even {} with neither member set. An area whose "data" is {}
// therefore still counts as having data in TrackArea::tryParse.
std::optional<TrackAreaData> TrackAreaData::tryParse(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    return fromJson(j);
}

TrackAreaData TrackAreaData::fromJson(const Json& j) {
    TrackAreaData d;
    // An unusable point is left empty and the radius is still read, so a radius can exist without
    // a point.
    if (const Json* v = json::member(j, "point")) d.point = TrackPoint::tryParse(*v);
    if (const Json* v = json::member(j, "radius")) d.radius = json::looseDouble(*v);
    return d;
}

Json TrackAreaData::toJson() const {
    Json j = Json::object();
    put(j, "point", point);
    put(j, "radius", radius);
    return j;
}

QString TrackAreaData::toString() const {
    return text::Form("TrackAreaData").add("point", point).add("radius", radius).str();
}

std::optional<TrackArea> TrackArea::tryParse(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    TrackArea a = fromJson(j);
    // Drops an area in which nothing was recognised; a uuid alone is enough to keep it.
    if (!a.uuid && !a.type && !a.data) return std::nullopt;
    return a;
}

// A number as "uuid" throws DecodeError, which passes through _parseTrackAreas and ends the
// reading of the whole OObject.
TrackArea TrackArea::fromJson(const Json& j) {
    TrackArea a;
    read(j, "uuid", a.uuid);
    read(j, "type", a.type);
    if (const Json* v = json::member(j, "data")) a.data = TrackAreaData::tryParse(*v);
    return a;
}

Json TrackArea::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "type", type);
    put(j, "data", data);
    return j;
}

QString TrackArea::toString() const {
    return text::Form("TrackArea").add("uuid", uuid).add("type", type).add("data", data).str();
}

// A value that is not a list gives nothing instead of throwing, and unusable elements are skipped:
// [null, 7, {"uuid": "a"}] yields one area. When none is left the result is unset, so a set list
// has at least one element.
std::optional<std::vector<TrackArea>> OObject::_parseTrackAreas(const Json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<TrackArea> areas;
    for (const Json& e : *value) {
        if (auto a = TrackArea::tryParse(e)) areas.push_back(std::move(*a));
    }
    if (areas.empty()) return std::nullopt;
    return areas;
}

OObject OObject::fromJson(const Json& j) {
    OObject o;
    read(j, "title", o.title);
    read(j, "address", o.address);
    read(j, "full_address", o.full_address);
    read(j, "organization_uuid", o.organization_uuid);
    read(j, "organization_name", o.organization_name);
    read(j, "timezone", o.timezone);
    read(j, "uuid", o.uuid);
    // The coordinates must be JSON texts here; a JSON number throws, unlike in TrackPoint. They
    // stay as text, and getLat and getLon convert them on each call.
    read(j, "latitude", o.latitude);
    read(j, "longitude", o.longitude);
    o.track_areas = _parseTrackAreas(json::member(j, "track_areas"));
    return o;
}

Json OObject::toJson() const {
    Json j = Json::object();
    put(j, "title", title);
    put(j, "address", address);
    put(j, "full_address", full_address);
    put(j, "organization_uuid", organization_uuid);
    put(j, "organization_name", organization_name);
    put(j, "timezone", timezone);
    put(j, "uuid", uuid);
    put(j, "latitude", latitude);
    put(j, "longitude", longitude);
    put(j, "track_areas", track_areas);
    return j;
}

QString OObject::toString() const {
    return text::Form("OObject")
        .add("title", title)
        .add("address", address)
        .add("full_address", full_address)
        .add("organization_uuid", organization_uuid)
        .add("organization_name", organization_name)
        .add("timezone", timezone)
        .add("uuid", uuid)
        .add("track_areas", track_areas)
        .str();
}

// Takes the first usable radius in list order, not the largest: areas with no radius, 0, 150 and
// 300 give 150. Zero and negative values are passed over, so the result is always above zero.
double OObject::getRadius() const {
    if (!track_areas) return kDefaultRadius;
    for (const TrackArea& a : *track_areas) {
        if (a.data && a.data->radius && *a.data->radius > 0) return *a.data->radius;
    }
    return kDefaultRadius;
}

// A missing text and one that is no number both become 0.0, the same as a real zero coordinate. A
// caller that must tell them apart has to look at the optional members.
static double _coordinate(const std::optional<QString>& text) {
    if (!text) return 0.0;
    return json::parseDecimal(*text).value_or(0.0);
}

double OObject::getLat() const {
    return _coordinate(latitude);
}
double OObject::getLon() const {
    return _coordinate(longitude);
}

// Both members are plain doubles, so there is no unset state; nlohmann writes a NaN or infinite
// value as null when the JSON is dumped.
Json Point::toJson() const {
    Json j = Json::object();
    put(j, "latitude", latitude);
    put(j, "longitude", longitude);
    return j;
}

QString Point::toString() const {
    return text::Form("Point").add("latitude", latitude).add("longitude", longitude).str();
}

Json ObjectDistanceRequest::toJson() const {
    Json j = Json::object();
    put(j, "point", point);
    return j;
}

QString ObjectDistanceRequest::toString() const {
    return text::Form("ObjectDistanceRequest").add("point", point).str();
}

// An absent or null "object" leaves the response empty without an error, so check it before use.
ObjectDistanceResponse ObjectDistanceResponse::fromJson(const Json& j) {
    ObjectDistanceResponse r;
    read(j, "object", r.object);
    return r;
}

Json ObjectDistanceResponse::toJson() const {
    Json j = Json::object();
    put(j, "object", object);
    return j;
}

QString ObjectDistanceResponse::toString() const {
    return text::Form("ObjectDistanceResponse").add("object", object).str();
}

}  // namespace darnovi
