#pragma once
// Attendance marks: the mark sent or queued (MarkRequest), the records of the server's reports (Mark),
// and the reports search.
#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

#include "models/json_io.h"
#include "models/object.h"
#include "models/reference.h"

namespace darnovi {

struct GpsData {
    std::optional<double> latitude;
    std::optional<double> longitude;

    static GpsData fromJson(const Json& j);
    Json toJson() const;  // always both keys, as reals
    QString toString() const;
};

// One mark to send or to queue (elements of marks.json are exactly its JSON form).
struct MarkRequest {
    std::optional<QString> employee_uuid;
    std::optional<std::int64_t> track_time;  // Unix seconds
    std::optional<QString> track_type;       // "in" or "out"
    std::optional<QString> object_uuid;
    std::optional<GpsData> geo_data;
    std::optional<QString> object_address;
    std::optional<bool> is_on_object;
    std::optional<QString> photo_content_encoded;  // Base64 JPEG

    static MarkRequest fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;  // the photo cut to its first 50 characters

    bool havePhoto() const;
    QString getDateTime2() const;  // "dd MMMM yyyy (HH:mm)", local time, Russian month names
};

// One attendance record of the reports.
struct Mark {
    std::optional<QString> id;
    std::optional<QString> datetime;
    std::optional<OObject> object;
    std::optional<Speciality> speciality;
    std::optional<QString> type;  // "closed" for a closed record
    std::optional<QString> begin_time;
    std::optional<QString> end_time;
    std::optional<QString> begin_photo_uri;
    std::optional<QString> end_photo_uri;
    std::optional<bool> isBegin;  // not in JSON; set by the marks list

    static Mark fromJson(const Json& j);
    // The JSON form the record was read from (keys as read; used by diagnostics and tests).
    Json toJson() const;
    QString toString() const;

    bool isClosed() const { return type && *type == QLatin1String("closed"); }
    // begin_time (begin) or end_time formatted "dd MMMM yyyy (HH:mm)" in the device's local time.
    std::optional<QString> formatTime(bool begin) const;
    std::optional<QString> getObjectAddress() const;
    std::optional<QString> getSpecialityName() const;
};

struct MarksRequestFilters {
    QString employee_uuid;
    std::optional<QDate> start;
    std::optional<QDate> end;

    Json toJson() const;
    QString toString() const;
};

struct MarksRequest {
    MarksRequestFilters filters;

    static const QStringList& attributes();
    Json toJson() const;
    QString toString() const;
};

struct MarksResponse {
    std::optional<RecordList<Mark>> reports;

    static MarksResponse fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

// "yyyy-MM-dd" with Western digits.
QString isoDate(const QDate& d);

}  // namespace darnovi
