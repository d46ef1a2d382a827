// Bodies as the console log and the traffic inspector show them: whatever the body, masking never crashes,
// masking what was masked changes nothing, a JSON body shows no secret member with its value, and the
// inspector records and renders the call with the same masked body.
#include <QUrl>
#include <QVariant>

#include <string_view>
#include <vector>

#include "api/http_client.h"
#include "api/http_traffic.h"
#include "fuzz_common.h"

using namespace darnovi;

namespace {

bool isSecret(std::string_view key) {
    return key == "password" || key == "current_password" || key == "new_password" || key == "short_code" ||
           key == "access_token" || key == "token";
}

// True when a secret member holds anything but null or the mask. Walks without recursion: the body may be
// nested deeper than the stack allows.
bool showsSecret(const Json& root) {
    std::vector<const Json*> stack{&root};
    while (!stack.empty()) {
        const Json* j = stack.back();
        stack.pop_back();
        if (j->is_object()) {
            for (auto it = j->begin(); it != j->end(); ++it) {
                if (isSecret(it.key()) && !it.value().is_null() && it.value() != masking::kMask) return true;
                stack.push_back(&it.value());
            }
        } else if (j->is_array()) {
            for (const Json& e : *j) stack.push_back(&e);
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::quietConsole();
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QByteArray masked = masking::jsonBody(body);
    const Json shown = Json::parse(masked.cbegin(), masked.cend(), nullptr, false);
    if (!shown.is_discarded() && showsSecret(shown)) __builtin_trap();

    // The inspector: the body sent, and the masked body answered (a refused answer every other call), so the
    // answer masks what was masked. A fresh one per input: what an input allocates is freed by its end, so
    // the fuzzer finds no growth to check for leaks after every input (a leak check of the whole heap costs
    // more than the input itself).
    HttpTraffic traffic(1);
    static quint64 id = 0;
    ++id;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("https://api.example/v1/login?token=secret"));
    request.headers = {{"X-Access-Token", "secret"}, {"Content-Type", "application/json"}};
    request.body = body;
    request.hasBody = true;
    traffic.recordRequest(&traffic, id, request, QDateTime::fromMSecsSinceEpoch(1));
    HttpResult result;
    if (id % 2)
        result.answer = HttpAnswer{200, masked, {}};
    else
        result.failure = TransportFailure::badResponse(400 + int(size % 200), masked);
    traffic.recordResult(&traffic, id, request, result, QDateTime::fromMSecsSinceEpoch(2));
    const TrafficCall& call = traffic.calls().back();
    // The inspector keeps the masked body, cut to its bound with the whole length said.
    const auto keptRight = [&masked](const QByteArray& kept) {
        if (masked.size() <= HttpTraffic::kKeptBodyBytes) return kept == masked;
        const qsizetype cut = kept.lastIndexOf("… <cut: ");
        return cut >= 0 && cut <= HttpTraffic::kKeptBodyBytes && masked.startsWith(kept.left(cut));
    };
    if (!keptRight(call.requestBody) || !keptRight(call.responseBody) || call.pending()) __builtin_trap();
    // Masking what was masked changes nothing: the kept answer holds all of it up to the bound, past it the
    // whole is checked here.
    if (masked.size() > HttpTraffic::kKeptBodyBytes && masking::jsonBody(masked) != masked) __builtin_trap();
    const QModelIndex row = traffic.index(traffic.rowCount() - 1);
    for (int role = HttpTraffic::METHOD; role <= HttpTraffic::PENDING; ++role) (void)traffic.data(row, role);
    (void)traffic.data(row, Qt::DisplayRole);
    return 0;
}
