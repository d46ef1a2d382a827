/*
 * Converts the sign-in, account and push-token records between C++ structs and JSON, and gives
 * each a text form. The JSON keys are spelled out by hand in the reading and the writing method of
 * a record, so the two must change together. On the way in, an account answer becomes AuthData,
 * which holds a User, which holds GrantedPermissions, whose Permission entries decide the
 * features. The text forms mask the password and the token, while the JSON forms carry them in
 * full.
 */
#include "models/user.h"

namespace darnovi {

using json::put;
using json::read;

// The feature checks in GrantedPermissions ask only whether a Permission exists, so a missing or
// empty name takes no grant away.
Permission Permission::fromJson(const Json& j) {
    Permission p;
    read(j, "name", p.name);
    return p;
}

Json Permission::toJson() const {
    Json j = Json::object();
    put(j, "name", name);
    return j;
}

QString Permission::toString() const {
    return text::Form("Permission").add("name", name).str();
}

// Keys and fields are not named alike: "mobileApp.market.module.request" fills
// mobileAppMarketModule, which haveMarket() tests, and "mobileApp.market.module.schedule" fills
// mobileAppScheduleModule for haveCalendar(). A misspelled key here would not stop the build; the
// feature would just stay off.
GrantedPermissions GrantedPermissions::fromJson(const Json& j) {
    GrantedPermissions g;
    read(j, "quarnApi.mobile-track.POST", g.quarnApiMobileTrackPOST);
    read(j, "mobileApp.market.module.request", g.mobileAppMarketModule);
    read(j, "mobileApp.market.module.schedule", g.mobileAppScheduleModule);
    read(j, "mobileApp.market.report.anotherEmployee", g.mobileAppMarketReportAnotherEmployee);
    read(j, "mobileApp.market.profile.bids.view", g.mobileAppMarketProfileBidsView);
    read(j, "quarnApi.employee-qr.GET", g.quarnApiEmployeeQrGET);
    return g;
}

// Uses the same six keys as fromJson; a key changed on one side only would drop that grant when a
// written record is read back.
Json GrantedPermissions::toJson() const {
    Json j = Json::object();
    put(j, "quarnApi.mobile-track.POST", quarnApiMobileTrackPOST);
    put(j, "mobileApp.market.module.request", mobileAppMarketModule);
    put(j, "mobileApp.market.module.schedule", mobileAppScheduleModule);
    put(j, "mobileApp.market.report.anotherEmployee", mobileAppMarketReportAnotherEmployee);
    put(j, "mobileApp.market.profile.bids.view", mobileAppMarketProfileBidsView);
    put(j, "quarnApi.employee-qr.GET", quarnApiEmployeeQrGET);
    return j;
}

QString GrantedPermissions::toString() const {
    return text::Form("GrantedPermissions")
        .add("quarnApiMobileTrackPOST", quarnApiMobileTrackPOST)
        .add("mobileAppMarketModule", mobileAppMarketModule)
        .add("mobileAppScheduleModule", mobileAppScheduleModule)
        .add("mobileAppMarketReportAnotherEmployee", mobileAppMarketReportAnotherEmployee)
        .add("mobileAppMarketProfileBidsView", mobileAppMarketProfileBidsView)
        .add("quarnApiEmployeeQrGET", quarnApiEmployeeQrGET)
        .str();
}

// The permissions are fetched with json::member so that their type can be tested before decoding:
// [] leaves the optional unset, while an object, even an empty one, sets it. Callers therefore
// have to test granted_permissions before asking it for a feature. isEmpty() looks at neither
// active nor the permissions, so a user with only those two still counts as empty.
User User::fromJson(const Json& j) {
    User u;
    read(j, "uuid", u.uuid);
    read(j, "employee_uuid", u.employee_uuid);
    read(j, "auth_login", u.auth_login);
    read(j, "visible_name", u.visible_name);
    read(j, "active", u.active);
    // Only an object is read; anything else (the server sends [] for none) means no permissions.
    if (const Json* g = json::member(j, "granted_permissions"); g && g->is_object())
        u.granted_permissions = GrantedPermissions::fromJson(*g);
    return u;
}

Json User::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "employee_uuid", employee_uuid);
    put(j, "auth_login", auth_login);
    put(j, "visible_name", visible_name);
    put(j, "active", active);
    put(j, "granted_permissions", granted_permissions);
    return j;
}

QString User::toString() const {
    return text::Form("User")
        .add("uuid", uuid)
        .add("employee_uuid", employee_uuid)
        .add("auth_login", auth_login)
        .add("visible_name", visible_name)
        .add("active", active)
        .add("granted_permissions", granted_permissions)
        .str();
}

Json TokenData::toJson() const {
    Json j = Json::object();
    put(j, "platform", platform);
    put(j, "device", device);
    return j;
}

QString TokenData::toString() const {
    return text::Form("TokenData").add("platform", platform).add("device", device).str();
}

// The result holds the password in clear text, so it belongs in the request body only; for
// printing, use toString().
Json LoginRequest::toJson() const {
    Json j = Json::object();
    put(j, "login", login);
    put(j, "password", password);
    put(j, "auth_type", auth_type);
    return j;
}

// The password goes through secret() rather than add(); auth_type is left out of the text.
QString LoginRequest::toString() const {
    return text::Form("LoginRequest").add("login", login).secret("password", password).str();
}

// All four fields are optional, so decoding reports nothing about a missing token; the caller has
// to test access_token before using it.
LoginResponse LoginResponse::fromJson(const Json& j) {
    LoginResponse r;
    read(j, "access_token", r.access_token);
    read(j, "expires_in", r.expires_in);
    read(j, "need_password_renewal", r.need_password_renewal);
    read(j, "session_limit", r.session_limit);
    return r;
}

// Writes access_token unmasked, unlike toString().
Json LoginResponse::toJson() const {
    Json j = Json::object();
    put(j, "access_token", access_token);
    put(j, "expires_in", expires_in);
    put(j, "need_password_renewal", need_password_renewal);
    put(j, "session_limit", session_limit);
    return j;
}

QString LoginResponse::toString() const {
    return text::Form("LoginResponse")
        .secret("access_token", access_token)
        .add("expires_in", expires_in)
        .add("need_password_renewal", need_password_renewal)
        .add("session_limit", session_limit)
        .str();
}

// An answer without a usable user is not an error here, so callers test the optional before
// reading from it.
AuthData AuthData::fromJson(const Json& j) {
    AuthData a;
    read(j, "user", a.user);
    return a;
}

Json AuthData::toJson() const {
    Json j = Json::object();
    put(j, "user", user);
    return j;
}

QString AuthData::toString() const {
    return text::Form("AuthData").add("user", user).str();
}

}  // namespace darnovi
