#include "profile/document_texts.h"

#include <QVariantMap>

#include "common/locale_table.h"
#include "models/dates.h"

namespace darnovi {

namespace {
QString textOf(const char* key) {
    return DvLocalizations::appValue(QString::fromLatin1(key)).value_or(QString());
}

QString jsonText(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return QString();
    return QString::fromStdString(value.dump());
}
}  // namespace

QString documentStateIcon(const DocumentSearch& document) {
    const QString state = document.state.value_or(QString());
    if (state == QLatin1String("approved")) return QStringLiteral("approved");
    if (state == QLatin1String("declined")) return QStringLiteral("declined");
    return QStringLiteral("pending");
}

QString documentStatusLine(const DocumentSearch& document) {
    if (document.comment && !document.comment->isEmpty()) return *document.comment;
    const QString status = document.status.value_or(QString());
    if (status == QLatin1String("gone")) return textOf("expired");
    if (status == QLatin1String("almost_gone")) return textOf("expiresSoon");
    const QString state = document.state.value_or(QString());
    if (state == QLatin1String("new")) return textOf("onVerification");
    if (state == QLatin1String("declined")) return textOf("verificationDeclined");
    if (state == QLatin1String("approved")) return textOf("verificationPassed");
    return QString();
}

QString documentVerificationText(const DocumentSearch& document) {
    const QString state = document.state.value_or(QString());
    if (state == QLatin1String("new")) return textOf("inProgress");
    if (state == QLatin1String("approved")) return textOf("verificationPassedShort");
    if (state == QLatin1String("declined")) return textOf("verificationNotPassed");
    return QString();
}

QString documentDateText(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return textOf("notStated");
    const std::optional<QDateTime> at = dates::parseIso(*text);
    if (!at) return textOf("notStated");
    return dates::formatRu(*at, QStringLiteral("dd MMMM yyyy"));
}

QString documentTitle(const DocumentSearch& document) {
    if (!document.document_type) return QString();
    return document.document_type->description.value_or(QString());
}

QVariantList documentFieldRows(const DocumentSearch& document) {
    QVariantList rows;
    if (!document.document_type || !document.document_type->fields ||
        !document.document_type->fields->is_object())
        return rows;
    const Json values = document.fields && document.fields->is_object() ? *document.fields : Json::object();
    for (const auto& [key, definition] : document.document_type->fields->items()) {
        QVariantMap row;
        const QString k = QString::fromStdString(key);
        row[QStringLiteral("key")] = k;
        row[QStringLiteral("label")] =
            definition.is_object() ? jsonText(definition.value("field_description", Json())) : QString();
        const QString value = jsonText(values.value(key, Json()));
        row[QStringLiteral("value")] = value.isEmpty() ? textOf("notStated") : value;
        row[QStringLiteral("barcode")] = k == QLatin1String("account_barcode") ? value : QString();
        rows << row;
    }
    return rows;
}

QString attachThumbnailUrl(std::int64_t id) {
    return QStringLiteral("image://docfiles/%1").arg(id);
}

}  // namespace darnovi
