#include "signin/password_rules.h"

#include "common/ext.h"
#include "shell/shell_services.h"

#include <QRandomGenerator>

#include <algorithm>

namespace darnovi {

namespace {
int ruleValue(const std::optional<std::int64_t>& value, int fallback) {
    if (!value || *value < 0) return fallback;
    return int(std::min<std::int64_t>(*value, 1'000'000));
}

// Draws from the system's secure random source: a generated password is a secret.
QChar draw(const QString& from) {
    return from.at(int(QRandomGenerator::system()->bounded(quint32(from.size()))));
}

}  // namespace

PasswordRules PasswordRules::defaults() {
    PasswordRules rules;
    rules.specChars = QStringLiteral("-=[];',./~!@#$%^&*()_+{}:\"<>?|");
    rules.excludingChars = QStringLiteral("\\");
    return rules;
}

PasswordRules PasswordRules::fromComplexity(const PasswordComplexity& c) {
    const PasswordRules d = defaults();
    PasswordRules rules;
    rules.minLength = ruleValue(c.min_password_length, d.minLength);
    rules.minCapitals = ruleValue(c.min_capital_letters_qty, d.minCapitals);
    rules.minLowercase = ruleValue(c.min_lowercase_letters_qty, d.minLowercase);
    rules.minDigits = ruleValue(c.min_digits_qty, d.minDigits);
    rules.minSpecials = ruleValue(c.min_spec_chars_qty, d.minSpecials);
    rules.specChars = c.spec_chars.value_or(d.specChars);
    rules.excludingChars = c.excluding_chars.value_or(d.excludingChars);
    return rules;
}

std::optional<QString> PasswordRules::check(const QString& password, const QString& repeat) const {
    if (password != repeat) return trText("passwordsDontMatch");
    if (password.size() < minLength) return trText("minPasswordLength", {QString::number(minLength)});
    if (capNumber(password) < minCapitals)
        return trText("minPasswordCapLetters", {QString::number(minCapitals)});
    if (lowNumber(password) < minLowercase)
        return trText("minPasswordLowLetters", {QString::number(minLowercase)});
    if (digitsNumber(password) < minDigits) return trText("minPasswordDigits", {QString::number(minDigits)});
    if (containsSomeOf(password, specChars) < minSpecials)
        return trText("minPasswordSpecChars", {QString::number(minSpecials), specChars});
    if (!excludingChars.isEmpty() && containsSomeOf(password, excludingChars) > 0)
        return trText("passwordSpecCharsExclude", {excludingChars});
    return std::nullopt;
}

QString PasswordRules::balloonText() const {
    QString out;
    out += trText("minPasswordLength", {QString::number(minLength)}) + QLatin1Char('\n');
    out += trText("minPasswordCapLetters", {QString::number(minCapitals)}) + QLatin1Char('\n');
    out += trText("minPasswordLowLetters", {QString::number(minLowercase)}) + QLatin1Char('\n');
    out += trText("minPasswordDigits", {QString::number(minDigits)}) + QLatin1Char('\n');
    out += trText("minPasswordSpecChars", {QString::number(minSpecials), specChars}) + QLatin1Char('\n');
    out += trText("passwordSpecCharsExclude", {excludingChars}) + QLatin1Char('\n');
    return out;
}

QString PasswordRules::generate() const {
    // Each class's characters less the excluded ones, and less the units of pairs outside the BMP (a draw
    // would take them apart).
    auto allowed = [this](QString from) {
        from.removeIf([this](QChar c) { return c.isSurrogate() || excludingChars.contains(c); });
        return from;
    };
    const QString capitals = allowed(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    const QString digits = allowed(QStringLiteral("1234567890"));
    const QString specials = allowed(specChars);
    const QString lowercase = allowed(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    QString out;
    // A class left empty by the exclusions adds nothing: rules no password can meet give a shorter one,
    // which the check then refuses with the rule it misses.
    auto add = [&out](const QString& from, qsizetype count) {
        if (from.isEmpty()) return;
        count = std::min(count, kMaxLength - out.size());
        for (qsizetype i = 0; i < count; ++i) out += draw(from);
    };
    add(capitals, minCapitals);
    add(digits, minDigits);
    add(specials, minSpecials);
    add(lowercase, minLowercase);
    // Up to the minimum length, from every class at once.
    add(capitals + digits + specials + lowercase, minLength - out.size());
    // Fisher-Yates over the secure source (every character is one UTF-16 unit).
    for (qsizetype i = out.size() - 1; i > 0; --i) {
        const auto j = qsizetype(QRandomGenerator::system()->bounded(quint32(i + 1)));
        std::swap(out[i], out[j]);
    }
    return out;
}

}  // namespace darnovi
