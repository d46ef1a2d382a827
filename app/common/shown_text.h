#pragma once
// What a screen shows of a text that came from outside (a server record or answer, a local file, a code the
// camera read). A label lays out every character it is given, on the UI thread: a value of hundreds of
// kilobytes froze the window for seconds to minutes. So a screen's state takes such a text in through
// shownText(), which keeps no more than a screen can show. What is stored or sent stays whole.
#include <QString>
#include <QStringList>

#include <optional>

namespace darnovi {

// The most characters (UTF-16 code units) of one outside text that a screen shows.
inline constexpr qsizetype kShownTextChars = 4000;

// The text when it is at most kShownTextChars long; else its first kShownTextChars characters (one less when
// the cut would split a surrogate pair) followed by "…".
QString shownText(const QString& text);
// The same for a text that may be missing: empty without one.
QString shownText(const std::optional<QString>& text);
// Each text of the list cut so.
QStringList shownTexts(const QStringList& texts);

}  // namespace darnovi
