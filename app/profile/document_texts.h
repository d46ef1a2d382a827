#pragma once
// What the document screens show of a DocumentSearch: the status line of the list, the verification text of
// the view, the state icon, the dates, and the thumbnail address of an attachment. A document that came
// without its type object has an empty title and no fields. The texts the server wrote (title, comment,
// labels, values) come cut as shownText() cuts them.
#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <optional>

#include "models/documents.h"

namespace darnovi {

// The icon beside a document's state: "approved" (lime check), "declined" (red warning), "pending" (clock).
QString documentStateIcon(const DocumentSearch& document);
// The list's status line: the comment, else validity ("gone", "almost_gone"), else verification state.
QString documentStatusLine(const DocumentSearch& document);
// The view's verification text by state; empty for an unknown state.
QString documentVerificationText(const DocumentSearch& document);
// A date text as "dd MMMM yyyy" in Russian; "notStated" when missing, empty or not an ISO date.
QString documentDateText(const std::optional<QString>& text);
// The title: the description of the document's own type; empty without a type object.
QString documentTitle(const DocumentSearch& document);
// The fields the type defines, in its order: {"key", "label", "value", "barcode"} where "barcode" is the raw
// "account_barcode" value (the view draws it) and "value" the text to show.
QVariantList documentFieldRows(const DocumentSearch& document);
// The image-provider address of an attachment's thumbnail.
QString attachThumbnailUrl(std::int64_t id);
// A value of a document's or a type's "fields" as text: a JSON string as it is, null as the empty text,
// anything else as its JSON.
QString jsonFieldText(const Json& value);

}  // namespace darnovi

Q_DECLARE_METATYPE(darnovi::DocumentSearch)
