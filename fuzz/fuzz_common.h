#pragma once
// Shared by the libFuzzer targets: every target feeds the bytes to the decoders and, when they decode,
// runs the written form, the text form and the helper methods over the result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QtGlobal>

#include "models/decode.h"

namespace darnovi::fuzzing {

// Console lines of caught failures would drown the fuzzer's own output; they are dropped once per process.
inline void quietConsole() {
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)done;
}

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Decodes `input` as T; on success writes it back and prints it (both must work on anything decoded).
template <class T, class Then>
void exercise(std::string_view input, Then&& then) {
    Decoded<T> d = decode<T>(input);
    if (!d) {
        if (d.error.isEmpty()) __builtin_trap();  // a failure always says why
        return;
    }
    (void)d.value->toJson().dump();
    (void)d.value->toString();
    then(*d.value);
}

template <class T>
void exercise(std::string_view input) {
    exercise<T>(input, [](const T&) {});
}

template <class T, class Then>
void exerciseList(std::string_view input, Then&& then) {
    Decoded<std::vector<T>> d = decodeList<T>(input);
    if (!d) {
        if (d.error.isEmpty()) __builtin_trap();
        return;
    }
    for (T& item : *d.value) {
        (void)item.toJson().dump();
        (void)item.toString();
        then(item);
    }
}

}  // namespace darnovi::fuzzing
