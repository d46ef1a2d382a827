#pragma once
// The argument of the route "/marks": which mark the marks screen starts. Made only by the dashboard's
// make-a-mark sheets; the marks screen reads it once when it is built.
#include <QMetaType>
#include <QObject>
#include <QQmlEngine>

namespace darnovi {

struct Argument {
    Q_GADGET
    QML_VALUE_TYPE(markArgument)
    Q_PROPERTY(bool isArrival MEMBER isArrival)
    Q_PROPERTY(bool isSelf MEMBER isSelf)
public:
    bool isArrival = false;  // true: the begin of a shift ("in"); false: its end ("out")
    bool isSelf = false;     // true: the employee's own mark; false: another employee's
    bool operator==(const Argument&) const = default;
};

}  // namespace darnovi

Q_DECLARE_METATYPE(darnovi::Argument)
