/*
 * Builds personal-data change requests and converts stored ones between JSON, members and text.
 * PdnRequest::create folds label and value pairs into one message, which toJson then nests under
 * "data" beside the action. Pdn is the stored record, and its getDate turns the creation time into
 * a calendar date.
 */
#include "models/pdn.h"

#include <QDateTime>

namespace darnovi {

using json::put;
using json::read;

Json PdnRequestData::toJson() const {
    Json j = Json::object();
    put(j, "message", message);
    return j;
}

QString PdnRequestData::toString() const {
    return text::Form("PdnRequestData").add("message", message).str();
}

PdnRequest PdnRequest::create(const QList<QPair<QString, QString>>& changes) {
    PdnRequest r;
    // An empty list of changes leaves this text empty, and the request is still built.
    QString message = QStringLiteral("");
    for (const auto& [label, value] : changes) {
        // The separator goes in front of every pair but the first. The pairs ("City", "A") and
        // ("Phone", "1") give "City -> A\nPhone -> 1". An empty label and value still add " -> ",
        // so the test stays right for the pair after it.
        if (!message.isEmpty()) message += QLatin1Char('\n');
        message += label + QStringLiteral(" -> ") + value;
    }
    r.data.message = message;
    return r;
}

Json PdnRequest::toJson() const {
    Json j = Json::object();
    put(j, "action", action);
    put(j, "data", data);
    return j;
}

QString PdnRequest::toString() const {
    return text::Form("PdnRequest").add("action", action).add("data", data).str();
}

Pdn Pdn::fromJson(const Json& j) {
    Pdn p;
    read(j, "uuid", p.uuid);
    read(j, "created_at", p.created_at);
    read(j, "creator_user_uuid", p.creator_user_uuid);
    read(j, "state", p.state);
    read(j, "requesting_person_uuid", p.requesting_person_uuid);
    read(j, "organization_uuid", p.organization_uuid);
    read(j, "brief", p.brief);
    read(j, "message", p.message);
    read(j, "employee_uuid", p.employee_uuid);
    return p;
}

Json Pdn::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "created_at", created_at);
    put(j, "creator_user_uuid", creator_user_uuid);
    put(j, "state", state);
    put(j, "requesting_person_uuid", requesting_person_uuid);
    put(j, "organization_uuid", organization_uuid);
    put(j, "brief", brief);
    put(j, "message", message);
    put(j, "employee_uuid", employee_uuid);
    return j;
}

QString Pdn::toString() const {
    return text::Form("Pdn")
        .add("uuid", uuid)
        .add("created_at", created_at)
        .add("creator_user_uuid", creator_user_uuid)
        .add("state", state)
        .add("requesting_person_uuid", requesting_person_uuid)
        .add("organization_uuid", organization_uuid)
        .add("brief", brief)
        .add("message", message)
        .add("employee_uuid", employee_uuid)
        .str();
}

QString Pdn::getDate() const {
    // Beyond about ±292 million years the milliseconds would overflow; such a value has no date.
    constexpr std::int64_t kMaxSeconds = 9'000'000'000'000'000LL / 1000;
    // This test has to precede the multiplication, because signed overflow is undefined in C++.
    // The limit is 9,000,000,000,000 seconds, so the largest product is 9,000,000,000,000,000
    // milliseconds, which fits in 64 bits.
    if (!created_at || *created_at > kMaxSeconds || *created_at < -kMaxSeconds) return QStringLiteral("");
    // The date depends on the device's zone: 1704060000 is 22:00 UTC on 31 December 2023, but
    // gives "01.01.2024" at UTC+3.
    return QDateTime::fromMSecsSinceEpoch(*created_at * 1000)
        .toLocalTime()
        .toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace darnovi
