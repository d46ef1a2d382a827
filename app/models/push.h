#pragma once
// Push types, subscriptions and the device-token registration.
#include <QString>

#include <cstdint>
#include <optional>

#include "models/json_io.h"
#include "models/user.h"

namespace darnovi {

struct PushType {
    std::optional<QString> uuid;
    std::optional<QString> name;
    std::optional<QString> event_type;
    std::optional<std::int64_t> deleted;

    static PushType fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct PushSub {
    std::optional<QString> uuid;
    std::optional<QString> messageType;  // uuid of the PushType
    std::optional<QString> user;
    std::optional<std::int64_t> deleted;  // 0 for a live subscription

    static PushSub fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    bool isLive() const { return deleted && *deleted == 0; }
};

struct PushSubRequest {
    QString push_msg_type_uuid;
    QString user_uuid;  // the employee uuid of the stored user

    Json toJson() const;
    QString toString() const;
};

// The device's push token is a credential of the device: it is masked in the text form.
struct PushTokenRequest {
    QString token;
    std::optional<TokenData> tokenData;

    Json toJson() const;
    QString toString() const;
};

}  // namespace darnovi
