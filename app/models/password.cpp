/*
 * Converts the password recovery, password change and password rule messages to JSON and to a
 * readable text form. The request types are only written here, while PasswordComplexity can also
 * be read through fromJson. The toJson methods carry the real passwords and codes, whereas the
 * toString methods mask them or leave them out, so the two outputs are not interchangeable.
 */
#include "models/password.h"

namespace darnovi {

using json::put;
using json::putIfSet;
using json::read;

Json SendResetShortCodeRequest::toJson() const {
    Json j = Json::object();
    put(j, "mobile_number", mobile_number);
    // This key and the next are left out when unset, so one struct can serve a call that has just
    // the phone number and one that also brings the code and the new password.
    putIfSet(j, "new_password", new_password);
    putIfSet(j, "short_code", short_code);
    return j;
}

// The password and the code go through secret() instead of add(), which keeps their values out of
// the text. A new sensitive member needs the same call.
QString SendResetShortCodeRequest::toString() const {
    return text::Form("SendResetShortCodeRequest")
        .add("mobile_number", mobile_number)
        .secret("new_password", new_password)
        .secret("short_code", short_code)
        .add("isTemporary", isTemporary)
        .str();
}

Json TempPasswordRequired::toJson() const {
    Json j = Json::object();
    put(j, "mobile_number", mobile_number);
    return j;
}

QString TempPasswordRequired::toString() const {
    return text::Form("TempPasswordRequired").add("mobile_number", mobile_number).str();
}

Json PasswordRequest::toJson() const {
    Json j = Json::object();
    put(j, "auth_phone", auth_phone);
    put(j, "password", password);
    put(j, "current_password", current_password);
    return j;
}

QString PasswordRequest::toString() const {
    return text::Form("PasswordRequest").add("auth_phone", auth_phone).str();
}

// The members are optional, so a rule that was never set can be told apart from a rule of 0.
PasswordComplexity PasswordComplexity::fromJson(const Json& j) {
    PasswordComplexity p;
    read(j, "min_password_length", p.min_password_length);
    read(j, "min_capital_letters_qty", p.min_capital_letters_qty);
    read(j, "min_lowercase_letters_qty", p.min_lowercase_letters_qty);
    read(j, "min_digits_qty", p.min_digits_qty);
    read(j, "min_spec_chars_qty", p.min_spec_chars_qty);
    read(j, "spec_chars", p.spec_chars);
    read(j, "excluding_chars", p.excluding_chars);
    return p;
}

Json PasswordComplexity::toJson() const {
    Json j = Json::object();
    put(j, "min_password_length", min_password_length);
    put(j, "min_capital_letters_qty", min_capital_letters_qty);
    put(j, "min_lowercase_letters_qty", min_lowercase_letters_qty);
    put(j, "min_digits_qty", min_digits_qty);
    put(j, "min_spec_chars_qty", min_spec_chars_qty);
    put(j, "spec_chars", spec_chars);
    put(j, "excluding_chars", excluding_chars);
    return j;
}

QString PasswordComplexity::toString() const {
    return text::Form("PasswordComplexity")
        .add("min_password_length", min_password_length)
        .add("min_capital_letters_qty", min_capital_letters_qty)
        .add("min_lowercase_letters_qty", min_lowercase_letters_qty)
        .add("min_digits_qty", min_digits_qty)
        .add("min_spec_chars_qty", min_spec_chars_qty)
        .add("spec_chars", spec_chars)
        .add("excluding_chars", excluding_chars)
        .str();
}

}  // namespace darnovi
