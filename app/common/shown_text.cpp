#include "common/shown_text.h"

namespace darnovi {

QString shownText(const QString& text) {
    if (text.size() <= kShownTextChars) return text;
    qsizetype end = kShownTextChars;
    // The last kept unit begins a pair whose second half would be cut off.
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end) + QChar(0x2026);
}

QString shownText(const std::optional<QString>& text) {
    return text ? shownText(*text) : QString();
}

QStringList shownTexts(const QStringList& texts) {
    QStringList out;
    out.reserve(texts.size());
    for (const QString& text : texts) out << shownText(text);
    return out;
}

}  // namespace darnovi
