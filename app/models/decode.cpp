/*
 * Turns JSON bytes into a tree or a readable failure text. Both entry points put the bytes through
 * the same check for emptiness and nesting before the parser runs inside guardDecode. The second
 * one also follows the parser's events, so that the elements of one named top-level list go to a
 * callback and drop out of the tree.
 */
#include "models/decode.h"

namespace darnovi {

namespace {

std::optional<QString> refused(std::string_view bytes) {
    if (bytes.empty()) return QStringLiteral("empty answer");
    // Measured on the raw text, so an answer nested too deeply is refused before the parser starts
    // on it.
    if (json::nestingDepth(bytes, kMaxJsonDepth) > kMaxJsonDepth)
        return QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth);
    return std::nullopt;
}

}  // namespace

Decoded<Json> parseJson(std::string_view bytes) {
    if (const auto why = refused(bytes)) return Decoded<Json>::failure(*why);
    return guardDecode<Json>([&] { return Json::parse(bytes.begin(), bytes.end()); });
}

Decoded<Json> parseJsonWithList(std::string_view bytes, std::string_view member,
                                const std::function<void(const Json&)>& element,
                                const std::function<void()>& restart) {
    if (const auto why = refused(bytes)) return Decoded<Json>::failure(*why);
    return guardDecode<Json>([&] {
        // The parser's events: a key and the list's start and end at depth 1 (the object's members), the
        // list's elements ended at depth 2 (a value, or the end of an object or a list).
        bool memberKey = false;
        bool inList = false;
        bool seen = false;
        using Event = Json::parse_event_t;
        return Json::parse(bytes.begin(), bytes.end(), [&](int depth, Event event, Json& parsed) {
            if (depth == 1) {
                if (event == Event::key) {
                    memberKey = parsed.is_string() && parsed.get_ref<const std::string&>() == member;
                } else if (event == Event::array_start && memberKey) {
                    inList = true;
                    if (seen) restart();
                    seen = true;
                } else if (event == Event::array_end) {
                    inList = false;
                }
                return true;
            }
            if (!inList || depth != 2 ||
                (event != Event::value && event != Event::object_end && event != Event::array_end))
                return true;
            element(parsed);
            // False makes the parser discard the element just handed over: for {"demands":[{},{}]}
            // the callback runs twice and the tree ends as {"demands":[]}.
            return false;
        });
    });
}

}  // namespace darnovi
