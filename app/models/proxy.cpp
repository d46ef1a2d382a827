/*
 * Builds the request for a shift's tasks, reads the planning answer and turns it into a list of
 * timed tasks. ProxyResponse::fromJson fills the atoms, their loads and the granule length; the
 * caller then sets demand, and getOperations works out when each task starts and ends. The
 * operations are shared objects, so the times written by getOperations are visible both in the
 * atom tree and in the returned list.
 */
#include "models/proxy.h"

#include <algorithm>

#include "models/dates.h"

namespace darnovi {

using json::put;
using json::putIfSet;
using json::read;

ProxyRequest ProxyRequest::shiftAssignment(std::int64_t id) {
    ProxyRequest r;
    r.url = QStringLiteral("/model-api/cutting/shift-assignment?id=") + QString::number(id);
    return r;
}

Json ProxyRequest::toJson() const {
    Json j = Json::object();
    put(j, "method", method);
    put(j, "url", url);
    return j;
}

QString ProxyRequest::toString() const {
    return text::Form("ProxyRequest").add("method", method).add("url", url).str();
}

Operation Operation::fromJson(const Json& j) {
    Operation o;
    read(j, "id", o.id);
    read(j, "name", o.name);
    return o;
}

// The time range, start and end are results of getOperations and are not written, so a trip
// through toJson and fromJson loses them.
Json Operation::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "name", name);
    return j;
}

QString Operation::toString() const {
    return text::Form("Operation")
        .add("id", id)
        .add("name", name)
        .add("timeRange", timeRange)
        .add("startTime", startTime ? startTime->toString(Qt::ISODate) : QString())
        .add("endTime", endTime ? endTime->toString(Qt::ISODate) : QString())
        .str();
}

// Both ends are excluded, so at the exact moment when one task ends and the next begins neither
// counts as current. An operation that getOperations has not timed yet gives false.
bool Operation::isRightNowAt(const QDateTime& now) const {
    return startTime && endTime && now > *startTime && now < *endTime;
}

AtomLoad AtomLoad::fromJson(const Json& j) {
    AtomLoad l;
    read(j, "id", l.id);
    read(j, "value", l.value);
    // The operation is read into a local first, so the shared object is created only when there is
    // one. Otherwise the pointer stays null, which getOperations and toJson test for.
    std::optional<Operation> op;
    read(j, "operation", op);
    if (op) l.operation = std::make_shared<Operation>(std::move(*op));
    return l;
}

Json AtomLoad::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "value", value);
    if (operation) j["operation"] = operation->toJson();
    return j;
}

QString AtomLoad::toString() const {
    text::Form f("AtomLoad");
    f.add("id", id).add("value", value);
    if (operation) {
        f.add("operation", *operation);
    } else {
        f.add("operation", QString());
    }
    return f.str();
}

Atom Atom::fromJson(const Json& j) {
    Atom a;
    read(j, "id", a.id);
    read(j, "atomLoads", a.atomLoads);
    read(j, "granuleNumber", a.granuleNumber);
    return a;
}

Json Atom::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "atomLoads", atomLoads);
    put(j, "granuleNumber", granuleNumber);
    return j;
}

QString Atom::toString() const {
    return text::Form("Atom")
        .add("id", id)
        .add("atomLoads", atomLoads)
        .add("granuleNumber", granuleNumber)
        .str();
}

ProxyResponse ProxyResponse::fromJson(const Json& j) {
    ProxyResponse r;
    read(j, "atoms", r.atoms);
    // employee → subdivision → activeGranule → value, tolerant at every step.
    const Json* node = &j;
    for (const char* key : {"employee", "subdivision", "activeGranule", "value"}) {
        // A step that is not an object, or lacks the key, ends the walk with a null node, and the
        // default granule length then stays in force.
        node = node->is_object() ? json::member(*node, key) : nullptr;
        if (!node) break;
    }
    // is_number_integer is also true for unsigned values, so those above INT64_MAX are rejected
    // before the conversion to a signed number. Fractions and texts are ignored too.
    if (node && node->is_number_integer() &&
        (!node->is_number_unsigned() || node->get<std::uint64_t>() <= std::uint64_t(INT64_MAX))) {
        const std::int64_t v = node->get<std::int64_t>();
        if (v != -1) r.granuleMinutes = v;
    }
    return r;
}

Json ProxyResponse::toJson() const {
    Json j = Json::object();
    put(j, "atoms", atoms);
    return j;
}

QString ProxyResponse::toString() const {
    return text::Form("ProxyResponse").add("atoms", atoms).add("granuleMinutes", granuleMinutes).str();
}

std::vector<std::shared_ptr<Operation>> ProxyResponse::getOperations() {
    std::vector<std::shared_ptr<Operation>> result;
    // demand has to be set before the call, because its date picks the month that all times are
    // counted from.
    if (!atoms || atoms->empty() || !demand) return result;
    const auto date = dates::parseIso(demand->date);
    if (!date) return result;
    // The planning model counts the granules from the 1st of the shift's month at 00:00 on the object's
    // clock, the UTC offset of the shift's begin (else of the date itself); the tasks then come out in the
    // device's zone, as the shift's hours are shown. Times without an offset stay on the device's clock.
    std::optional<int> offset = dates::utcOffsetOf(demand->bounds ? demand->bounds->begin : std::nullopt);
    if (!offset) offset = dates::utcOffsetOf(demand->date);
    QDate day = date->date();
    // The day is taken on the object's clock, since the month can differ there: 30 April 22:00 UTC
    // with an offset of +3 hours is already 1 May, so the count starts from May. A date on the
    // local clock is used unchanged.
    if (offset && date->timeSpec() != Qt::LocalTime) day = date->toOffsetFromUtc(*offset).date();
    const QDate first(day.year(), day.month(), 1);
    const QDateTime base = offset ? QDateTime(first, QTime(0, 0), Qt::OffsetFromUTC, *offset)
                                  : QDateTime(first, QTime(0, 0), Qt::LocalTime);

    std::stable_sort(atoms->begin(), atoms->end(), [](const auto& a, const auto& b) {
        const bool ha = a && a->granuleNumber, hb = b && b->granuleNumber;
        // Two unnumbered atoms compare as equal and a numbered one precedes them, which keeps this
        // the strict ordering that stable_sort requires. Null atoms count as unnumbered.
        if (!ha || !hb) return ha && !hb;  // unnumbered atoms last
        return a->granuleNumber.value() < b->granuleNumber.value();
    });
    for (auto& atom : *atoms) {
        if (!atom || !atom->granuleNumber || !atom->atomLoads || atom->atomLoads->empty()) continue;
        std::int64_t minutes = 0;
        std::int64_t seconds = 0;
        // An atom whose start overflows 64 bits is skipped as a whole. Otherwise, granule 34 of 60
        // minutes gives 2040 minutes, which is 10:00 on the 2nd.
        if (__builtin_mul_overflow(*atom->granuleNumber, granuleMinutes, &minutes) ||
            __builtin_mul_overflow(minutes, std::int64_t(60), &seconds))
            continue;
        // Each atom restarts the clock from its own granule, so time does not carry over from the
        // atom before it.
        QDateTime cursor = base.addSecs(seconds).toLocalTime();
        auto& loads = *atom->atomLoads;
        // The order of the loads sets their times, as each one starts where the previous one
        // ended. Sorting by id therefore has to come before the loop below.
        std::stable_sort(loads.begin(), loads.end(), [](const auto& a, const auto& b) {
            const bool ha = a && a->id, hb = b && b->id;
            if (!ha || !hb) return ha && !hb;  // loads without an id last
            return a->id.value() < b->id.value();
        });
        for (auto& load : loads) {
            // A skipped load leaves the cursor where it is, so the next load takes its start time.
            if (!load || !load->operation || !load->value) continue;
            std::int64_t step = 0;
            if (__builtin_mul_overflow(*load->value, std::int64_t(60), &step)) continue;
            Operation& op = *load->operation;
            // The start text is taken before the cursor moves. From 08:00 with a value of 90 the
            // range reads "08:00 - 09:30 (90 мин.)", and the next load starts at 09:30.
            const QString start = cursor.toString(QStringLiteral("HH:mm"));
            op.startTime = cursor;
            cursor = cursor.addSecs(step);
            op.timeRange = start + QStringLiteral(" - ") + cursor.toString(QStringLiteral("HH:mm")) +
                           QStringLiteral(" (") + QString::number(*load->value) + QStringLiteral(" мин.)");
            op.endTime = cursor;
            // The pointer is shared, not copied, so a later call rewrites the times in lists
            // returned earlier.
            result.push_back(load->operation);
        }
    }
    return result;
}

}  // namespace darnovi
