#include "models/decode.h"

namespace darnovi {

Decoded<Json> parseJson(std::string_view bytes) {
    if (bytes.empty()) return Decoded<Json>::failure(QStringLiteral("empty answer"));
    if (json::nestingDepth(bytes, kMaxJsonDepth) > kMaxJsonDepth)
        return Decoded<Json>::failure(QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth));
    return guardDecode<Json>([&] { return Json::parse(bytes.begin(), bytes.end()); });
}

}  // namespace darnovi
