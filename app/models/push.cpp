/*
 * Converts push message types, subscriptions and the two push requests to JSON and text. PushType
 * and PushSub are also read from JSON, while the requests are only written. A subscription refers
 * to its type by uuid alone, so matching the two is left to the code that holds both lists.
 */
#include "models/push.h"

namespace darnovi {

using json::put;
using json::putIfSet;
using json::read;

PushType PushType::fromJson(const Json& j) {
    PushType t;
    read(j, "uuid", t.uuid);
    read(j, "name", t.name);
    read(j, "event_type", t.event_type);
    read(j, "deleted", t.deleted);
    return t;
}

Json PushType::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "name", name);
    put(j, "event_type", event_type);
    put(j, "deleted", deleted);
    return j;
}

QString PushType::toString() const {
    return text::Form("PushType")
        .add("uuid", uuid)
        .add("name", name)
        .add("event_type", event_type)
        .add("deleted", deleted)
        .str();
}

PushSub PushSub::fromJson(const Json& j) {
    PushSub s;
    read(j, "uuid", s.uuid);
    read(j, "messageType", s.messageType);
    read(j, "user", s.user);
    // isLive needs this value to be present and 0, so a subscription where it stays unset does not
    // count as live.
    read(j, "deleted", s.deleted);
    return s;
}

Json PushSub::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "messageType", messageType);
    put(j, "user", user);
    put(j, "deleted", deleted);
    return j;
}

QString PushSub::toString() const {
    return text::Form("PushSub")
        .add("uuid", uuid)
        .add("messageType", messageType)
        .add("user", user)
        .add("deleted", deleted)
        .str();
}

// The keys differ from those of PushSub: the type goes out as "push_msg_type_uuid" but is read
// back as "messageType".
Json PushSubRequest::toJson() const {
    Json j = Json::object();
    put(j, "push_msg_type_uuid", push_msg_type_uuid);
    put(j, "user_uuid", user_uuid);
    return j;
}

QString PushSubRequest::toString() const {
    return text::Form("PushSubRequest")
        .add("push_msg_type_uuid", push_msg_type_uuid)
        .add("user_uuid", user_uuid)
        .str();
}

Json PushTokenRequest::toJson() const {
    Json j = Json::object();
    put(j, "token", token);
    // The key is left out when there is no token data, while "token" is written in every case.
    putIfSet(j, "tokenData", tokenData);
    return j;
}

QString PushTokenRequest::toString() const {
    return text::Form("PushTokenRequest").secret("token", token).add("tokenData", tokenData).str();
}

}  // namespace darnovi
