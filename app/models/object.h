#pragma once
// Work objects, their geofence areas and the nearby-object query.
#include <QString>

#include <optional>
#include <vector>

#include "models/json_io.h"

namespace darnovi {

struct TrackPoint {
    std::optional<double> latitude;
    std::optional<double> longitude;

    // Anything but an object gives nothing; an object gives a point when one coordinate reads as a number.
    static std::optional<TrackPoint> tryParse(const Json& j);
    static TrackPoint fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct TrackAreaData {
    std::optional<TrackPoint> point;
    std::optional<double> radius;  // metres

    static std::optional<TrackAreaData> tryParse(const Json& j);
    static TrackAreaData fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct TrackArea {
    std::optional<QString> uuid;
    std::optional<QString> type;
    std::optional<TrackAreaData> data;

    // Anything but an object gives nothing; "uuid"/"type" of another type than text throw DecodeError.
    static std::optional<TrackArea> tryParse(const Json& j);
    static TrackArea fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct OObject {
    std::optional<QString> title;
    std::optional<QString> address;
    std::optional<QString> full_address;
    std::optional<QString> organization_uuid;
    std::optional<QString> organization_name;
    std::optional<QString> timezone;
    std::optional<QString> uuid;
    std::optional<QString> latitude;                    // decimal text
    std::optional<QString> longitude;                   // decimal text
    std::optional<std::vector<TrackArea>> track_areas;  // never an empty list
    bool isNear = false;                                // not in JSON

    static OObject fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;  // without the coordinates

    static constexpr double kDefaultRadius = 200.0;
    double getRadius() const;  // first positive radius of the areas, else 200
    double getLat() const;     // 0.0 when unset or not a number
    double getLon() const;

    static std::optional<std::vector<TrackArea>> _parseTrackAreas(const Json* value);
};

struct Point {
    double latitude = 0.0;
    double longitude = 0.0;

    Json toJson() const;
    QString toString() const;
};

struct ObjectDistanceRequest {
    Point point;

    Json toJson() const;
    QString toString() const;
};

struct ObjectDistanceResponse {
    std::optional<OObject> object;

    static ObjectDistanceResponse fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

}  // namespace darnovi
