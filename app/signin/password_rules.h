#pragma once
// The password rules of the sign-in area: built-in defaults, replaced by the server's rules once they are
// loaded; the check of a new password against them, the rules balloon text and the password generator.
#include <QString>

#include <optional>

#include "models/password.h"

namespace darnovi {

struct PasswordRules {
    int minLength = 10;
    int minCapitals = 3;
    int minLowercase = 3;
    int minDigits = 3;
    int minSpecials = 1;
    QString specChars;       // characters that count as special
    QString excludingChars;  // characters a password must not contain

    // Length 10, 3 capitals, 3 lower-case letters, 3 digits, 1 special character out of the 30 characters
    // -=[];',./~!@#$%^&*()_+{}:"<>?|, the backslash excluded.
    static PasswordRules defaults();
    // The server's rules. A member the server left out (or sent negative) takes the default's value, so a
    // partial answer never switches a rule off by accident.
    static PasswordRules fromComplexity(const PasswordComplexity& complexity);

    // The text of the first failed rule (string table, filled), or none when the new password passes:
    // repeat, length, capitals, lower case, digits, specials, excluded characters.
    std::optional<QString> check(const QString& password, const QString& repeat) const;
    // The six lines of the rules balloon, each followed by a line break.
    QString balloonText() const;
    // A random password that passes check(): the four class minimums (capitals, digits, specials, lower
    // case), then draws from all four up to the minimum length, in a random order; no character of the
    // excluded set, none beyond kMaxLength.
    QString generate() const;

    // The longest password the new-password screen's fields take (their maximumLength).
    static constexpr qsizetype kMaxLength = 256;
};

}  // namespace darnovi
