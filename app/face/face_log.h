#pragma once
// The face pipeline's plain console lines.
#include <QDebug>
#include <QString>

namespace darnovi {
inline void faceLog(const QString& line) {
    qInfo().noquote() << line;
}
}  // namespace darnovi
