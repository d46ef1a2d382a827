#pragma once
// The shift-task proxy: the request, the planning model's answer and the task list built from it.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "models/demand.h"
#include "models/json_io.h"

namespace darnovi {

struct ProxyRequest {
    QString method = QStringLiteral("GET");
    QString url;

    static ProxyRequest shiftAssignment(std::int64_t id);  // "/model-api/cutting/shift-assignment?id=<id>"
    Json toJson() const;
    QString toString() const;
};

// One task. getOperations fills timeRange, startTime and endTime.
struct Operation {
    std::optional<std::int64_t> id;
    std::optional<QString> name;
    QString timeRange = QStringLiteral("");
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime;

    static Operation fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    bool isRightNowAt(const QDateTime& now) const;  // strictly between startTime and endTime
};

struct AtomLoad {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> value;  // minutes
    // Shared so that the lists returned by getOperations hold the same operation objects.
    std::shared_ptr<Operation> operation;

    static AtomLoad fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct Atom {
    std::optional<std::int64_t> id;
    std::optional<RecordList<AtomLoad>> atomLoads;
    std::optional<std::int64_t> granuleNumber;

    static Atom fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct ProxyResponse {
    std::optional<RecordList<Atom>> atoms;
    std::int64_t granuleMinutes = 60;  // employee.subdivision.activeGranule.value; 60 when unreadable or -1
    std::optional<Demand> demand;      // linked by the caller

    static ProxyResponse fromJson(const Json& j);
    Json toJson() const;  // "atoms" only
    QString toString() const;

    // The shift's tasks in time order (sorts atoms and loads in place), their times in the device's zone and
    // counted on the object's clock (the offset of the demand's begin). Atoms without a granule number,
    // loads without an operation or duration, and a missing or unparsable demand date add nothing.
    std::vector<std::shared_ptr<Operation>> getOperations();
};

}  // namespace darnovi
