#pragma once
// The face pipeline's plain console lines.
#include <QString>

#include "platform/console.h"

namespace darnovi {
inline void faceLog(const QString& line) {
    consoleLine(line);
}
}  // namespace darnovi
