#pragma once
// Password recovery and change messages, and the server's password rules.
#include <QString>

#include <cstdint>
#include <optional>

#include "models/json_io.h"

namespace darnovi {

// Body of the code and reset calls; also the argument of the new-password route. The new password and
// the code never appear in the text form.
struct SendResetShortCodeRequest {
    std::optional<QString> mobile_number;
    std::optional<QString> new_password;
    std::optional<QString> short_code;
    bool isTemporary = false;  // short_code holds a temporary password; not in JSON

    Json toJson() const;  // "mobile_number" always, the two others only when set
    QString toString() const;
};

struct TempPasswordRequired {
    std::optional<QString> mobile_number;

    Json toJson() const;
    QString toString() const;
};

// Body of the password change; the text form shows the phone only.
struct PasswordRequest {
    QString auth_phone;
    QString password;
    QString current_password;

    Json toJson() const;
    QString toString() const;
};

struct PasswordComplexity {
    std::optional<std::int64_t> min_password_length;
    std::optional<std::int64_t> min_capital_letters_qty;
    std::optional<std::int64_t> min_lowercase_letters_qty;
    std::optional<std::int64_t> min_digits_qty;
    std::optional<std::int64_t> min_spec_chars_qty;
    std::optional<QString> spec_chars;
    std::optional<QString> excluding_chars;

    static PasswordComplexity fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

}  // namespace darnovi
