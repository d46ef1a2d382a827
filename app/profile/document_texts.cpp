#include "profile/document_texts.h"

#include <QVariantMap>

#include <algorithm>

#include "common/shown_text.h"
#include "models/dates.h"
#include "shell/shell_services.h"

namespace darnovi {

QString jsonFieldText(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_null()) return QString();
    return QString::fromStdString(value.dump());
}

namespace {
// jsonFieldText() as shownText() cuts it, converting no more of a long text than the cut keeps: a field may
// hold a megabyte. A UTF-16 unit takes at most three bytes, so the head taken holds more units than are shown
// whenever the text does.
QString shownJsonText(const Json& value) {
    if (!value.is_string()) return shownText(jsonFieldText(value));
    const std::string& utf8 = value.get_ref<const std::string&>();
    std::size_t take = std::min(utf8.size(), std::size_t(kShownTextChars + 2) * 3);
    while (take < utf8.size() && (static_cast<unsigned char>(utf8[take]) & 0xC0) == 0x80) --take;
    return shownText(QString::fromUtf8(utf8.data(), qsizetype(take)));
}
}  // namespace

QString documentStateIcon(const DocumentSearch& document) {
    const QString state = document.state.value_or(QString());
    if (state == QLatin1String("approved")) return QStringLiteral("approved");
    if (state == QLatin1String("declined")) return QStringLiteral("declined");
    return QStringLiteral("pending");
}

QString documentStatusLine(const DocumentSearch& document) {
    if (document.comment && !document.comment->isEmpty()) return shownText(*document.comment);
    const QString status = document.status.value_or(QString());
    if (status == QLatin1String("gone")) return trText("expired");
    if (status == QLatin1String("almost_gone")) return trText("expiresSoon");
    const QString state = document.state.value_or(QString());
    if (state == QLatin1String("new")) return trText("onVerification");
    if (state == QLatin1String("declined")) return trText("verificationDeclined");
    if (state == QLatin1String("approved")) return trText("verificationPassed");
    return QString();
}

QString documentVerificationText(const DocumentSearch& document) {
    const QString state = document.state.value_or(QString());
    if (state == QLatin1String("new")) return trText("inProgress");
    if (state == QLatin1String("approved")) return trText("verificationPassedShort");
    if (state == QLatin1String("declined")) return trText("verificationNotPassed");
    return QString();
}

QString documentDateText(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return trText("notStated");
    const std::optional<QDateTime> at = dates::parseIso(*text);
    if (!at) return trText("notStated");
    return dates::formatRu(*at, QStringLiteral("dd MMMM yyyy"));
}

QString documentTitle(const DocumentSearch& document) {
    if (!document.document_type) return QString();
    return shownText(document.document_type->description);
}

QVariantList documentFieldRows(const DocumentSearch& document) {
    QVariantList rows;
    if (!document.document_type || !document.document_type->fields ||
        !document.document_type->fields->is_object())
        return rows;
    // Read in place: a field may hold a megabyte.
    const Json* values = document.fields && document.fields->is_object() ? &*document.fields : nullptr;
    for (const auto& [key, definition] : document.document_type->fields->items()) {
        QVariantMap row;
        const QString k = QString::fromStdString(key);
        row[QStringLiteral("key")] = k;
        row[QStringLiteral("label")] =
            definition.is_object() ? shownText(jsonFieldText(definition.value("field_description", Json())))
                                   : QString();
        const auto found = values ? values->find(key) : Json::const_iterator();
        const Json* member = values && found != values->end() ? &*found : nullptr;
        // The barcode's whole value goes to the view, which draws it.
        const QString barcode =
            member && k == QLatin1String("account_barcode") ? jsonFieldText(*member) : QString();
        const QString value = !barcode.isEmpty() ? shownText(barcode)
                              : member           ? shownJsonText(*member)
                                                 : QString();
        row[QStringLiteral("value")] = value.isEmpty() ? trText("notStated") : value;
        row[QStringLiteral("barcode")] = barcode;
        rows << row;
    }
    return rows;
}

QString attachThumbnailUrl(std::int64_t id) {
    return QStringLiteral("image://docfiles/%1").arg(id);
}

}  // namespace darnovi
