#include "profile/marks_list_state.h"

#include <QVariantMap>

#include "marks/mark_handler.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"

namespace darnovi {

namespace {
QUrl photoUrl(const std::optional<QString>& uri) {
    return uri && !uri->isEmpty() ? QUrl(*uri) : QUrl();
}
}  // namespace

void MarksListState::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    if (_services)
        connect(&_services->marks(), &MarkHandler::faceRecognitionEnabledChanged, this,
                &MarksListState::changed);
    emit changed();
}

void MarksListState::componentComplete() {
    if (!_fromRoute || !_services) return;
    const QVariant argument = _services->navigator().currentArgument();
    if (argument.canConvert<std::vector<Mark>>()) setMarks(argument.value<std::vector<Mark>>());
}

void MarksListState::setMarks(std::vector<Mark> marks) {
    _marks = std::move(marks);
    emit changed();
}

void MarksListState::setMarksVariant(const QVariant& value) {
    setMarks(value.canConvert<std::vector<Mark>>() ? value.value<std::vector<Mark>>() : std::vector<Mark>{});
}

QVariantList MarksListState::cards() const {
    QVariantList out;
    for (const Mark& m : _marks) {
        const std::optional<QString> begin = m.formatTime(true);
        const std::optional<QString> end = m.formatTime(false);
        const QString address = shownText(m.getObjectAddress());
        out << QVariantMap{{QStringLiteral("beginTime"), begin.value_or(QString())},
                           {QStringLiteral("endTime"), end.value_or(QString())},
                           {QStringLiteral("beginPhoto"), photoUrl(m.begin_photo_uri)},
                           {QStringLiteral("endPhoto"), photoUrl(m.end_photo_uri)},
                           {QStringLiteral("beginAddress"), begin ? address : QString()},
                           {QStringLiteral("endAddress"), end ? address : QString()}};
    }
    return out;
}

bool MarksListState::showBadge() const {
    return _services && _services->marks().faceRecognitionEnabled().value_or(false);
}

bool MarksListState::open(int index, bool isBegin) {
    if (!_services || index < 0 || index >= int(_marks.size())) return false;
    Mark& mark = _marks[std::size_t(index)];
    if (!mark.formatTime(isBegin)) return false;
    mark.isBegin = isBegin;
    _services->navigator().push(QStringLiteral("/mark"), QVariant::fromValue(mark));
    return true;
}

void MarkDetailState::componentComplete() {
    if (!_services) return;
    const QVariant argument = _services->navigator().currentArgument();
    if (argument.canConvert<Mark>()) setMark(argument.value<Mark>());
}

void MarkDetailState::setMark(Mark mark) {
    _mark = std::move(mark);
    emit changed();
}

QUrl MarkDetailState::photo() const {
    return photoUrl(isBegin() ? _mark.begin_photo_uri : _mark.end_photo_uri);
}

QString MarkDetailState::timeText() const {
    return _mark.formatTime(isBegin()).value_or(trText("noMark"));
}

}  // namespace darnovi
