#pragma once
// Shared by the libFuzzer targets: every target feeds the bytes to the decoders and, when they decode,
// runs the written form, the text form and the helper methods over the result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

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

// A temporary folder for the targets that write files: in memory (/dev/shm) where the system has one, since
// every file written is synced to disk before the write returns.
inline std::unique_ptr<QTemporaryDir> memoryFolder() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable()) {
        auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/pelwick-fuzz-XXXXXX"));
        if (dir->isValid()) return dir;
    }
    return std::make_unique<QTemporaryDir>();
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
