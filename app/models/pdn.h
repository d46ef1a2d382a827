#pragma once
// Personal-data change requests.
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

#include "models/json_io.h"

namespace darnovi {

struct PdnRequestData {
    QString message;

    Json toJson() const;
    QString toString() const;
};

struct PdnRequest {
    QString action = QStringLiteral("create");
    PdnRequestData data;

    // One line per change, "label -> value", joined by "\n" (no line feed after the last).
    static PdnRequest create(const QList<QPair<QString, QString>>& changes);
    Json toJson() const;
    QString toString() const;
};

struct Pdn {
    std::optional<QString> uuid;
    std::optional<std::int64_t> created_at;  // Unix seconds
    std::optional<QString> creator_user_uuid;
    std::optional<QString> state;  // "new", "approved", "declined"
    std::optional<QString> requesting_person_uuid;
    std::optional<QString> organization_uuid;
    std::optional<QString> brief;
    std::optional<QString> message;
    std::optional<QString> employee_uuid;

    static Pdn fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    QString getDate() const;  // local date of created_at as "dd.MM.yyyy"; "" without it
};

}  // namespace darnovi
