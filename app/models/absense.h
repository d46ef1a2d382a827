#pragma once
// Absences of the employee (employee-state items) and their search.
#include <QDate>
#include <QString>

#include <optional>

#include "models/json_io.h"

namespace darnovi {

struct TimeQualifier {
    std::optional<QString> code;  // "ОТ" is a vacation

    static TimeQualifier fromJson(const Json& j);  // type-checks uuid, is_working, code, description
    Json toJson() const;
    QString toString() const;
    bool isVacation() const;
};

struct Absense {
    std::optional<QString> uuid;
    std::optional<bool> deleted;
    std::optional<QString> date_start;
    std::optional<QString> date_end;
    std::optional<QString> document_uuid;
    std::optional<QString> employee_uuid;
    std::optional<TimeQualifier> time_qualifier;

    static Absense fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct AbsenseFilters {
    QDate start;
    QDate end;

    Json toJson() const;
    QString toString() const;
};

struct AbsenseRequest {
    AbsenseFilters filters;

    Json toJson() const;
    QString toString() const;
};

struct AbsenseResponse {
    std::optional<RecordList<Absense>> employee_states;  // key "employee-state-items"

    static AbsenseResponse fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

}  // namespace darnovi
