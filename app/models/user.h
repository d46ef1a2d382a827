#pragma once
// The signed-in user, the sign-in messages and the device record of the push token.
#include <QString>

#include <cstdint>
#include <optional>

#include "models/json_io.h"

namespace darnovi {

struct Permission {
    std::optional<QString> name;

    static Permission fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

// Six optional entries; the presence of one grants a feature.
struct GrantedPermissions {
    std::optional<Permission> quarnApiMobileTrackPOST;  // "quarnApi.mobile-track.POST"
    std::optional<Permission> mobileAppMarketModule;    // "mobileApp.market.module.request"
    std::optional<Permission> mobileAppScheduleModule;  // "mobileApp.market.module.schedule"
    std::optional<Permission>
        mobileAppMarketReportAnotherEmployee;                  // "mobileApp.market.report.anotherEmployee"
    std::optional<Permission> mobileAppMarketProfileBidsView;  // "mobileApp.market.profile.bids.view"
    std::optional<Permission> quarnApiEmployeeQrGET;           // "quarnApi.employee-qr.GET"

    static GrantedPermissions fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;

    bool canMakeMarks() const { return quarnApiMobileTrackPOST.has_value(); }
    bool haveMarket() const { return mobileAppMarketModule.has_value(); }
    bool haveCalendar() const { return mobileAppScheduleModule.has_value(); }
    bool haveFriendRecognition() const { return mobileAppMarketReportAnotherEmployee.has_value(); }
    bool haveMarksInProfile() const { return mobileAppMarketProfileBidsView.has_value(); }
    bool canShowQr() const { return quarnApiEmployeeQrGET.has_value(); }
};

struct User {
    std::optional<QString> uuid;
    std::optional<QString> employee_uuid;
    std::optional<QString> auth_login;
    std::optional<QString> visible_name;
    std::optional<bool> active;
    std::optional<GrantedPermissions> granted_permissions;  // only from a JSON object

    static User fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    bool isEmpty() const { return !uuid && !employee_uuid && !auth_login && !visible_name; }
};

// The device record of the push-token request; written only.
struct TokenData {
    std::optional<QString> platform;
    std::optional<QString> device;

    Json toJson() const;
    QString toString() const;
};

// Body of the sign-in request; written only. The password never appears in the text form.
struct LoginRequest {
    QString login;
    QString password;
    QString auth_type = QStringLiteral("phone");

    Json toJson() const;
    QString toString() const;
};

// Answer of the sign-in request. The token never appears in the text form.
struct LoginResponse {
    std::optional<QString> access_token;
    std::optional<std::int64_t> expires_in;
    std::optional<bool> need_password_renewal;
    std::optional<std::int64_t> session_limit;

    static LoginResponse fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

// Answer of the account request.
struct AuthData {
    std::optional<User> user;

    static AuthData fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

}  // namespace darnovi
