#include "platform/task_scheduler.h"

#include <algorithm>

namespace darnovi {

namespace {
int apiLevelSetting() {
    bool ok = false;
    const int level = qEnvironmentVariable("PELWICK_ANDROID_API_LEVEL").trimmed().toInt(&ok);
    return ok ? level : TaskScheduler::kDefaultAndroidApiLevel;
}
}  // namespace

TaskScheduler::TaskScheduler(QObject* parent) : QObject(parent), _apiLevel(apiLevelSetting()) {}

bool TaskScheduler::registerOneOffTask(const OneOffTask& task) {
    std::erase_if(_registrations, [&](const OneOffTask& t) { return t.uniqueName == task.uniqueName; });
    _registrations.push_back(task);
    emit registered(task);
    return true;
}

}  // namespace darnovi
