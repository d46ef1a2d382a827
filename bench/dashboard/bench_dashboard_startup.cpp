// The dashboard's start-up from the device's data (the local stores, the feature flags, the cached mark
// rules and work objects, the cached avatar and QR image; no QML, no network) with 1,000 queued marks and 500
// cached objects, against reading and parsing the same files plainly (marks.json, the preferences file with
// its objects and rules JSON, emb.json, the avatar and the QR image). Each start-up gets a fresh mark queue
// service, so marks.json is read every time. Prints the median of both and the ratio.
// Usage: bench_dashboard_startup [runs=15]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_output.h"
#include "dashboard/dashboard_screen_state.h"
#include "own_services.h"
#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/local_storage.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

using namespace darnovi;

namespace {
const QString kEmployee = QStringLiteral("9c4d2a30-0000-4000-8000-300000000001");

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void prepare(LocalStorage& storage) {
    const QString docs = documentsDir();
    nlohmann::ordered_json marks = nlohmann::ordered_json::array();
    for (int i = 0; i < 1000; ++i)
        marks.push_back(
            {{"employee_uuid", kEmployee.toStdString()},
             {"track_type", i % 2 ? "out" : "in"},
             {"object_uuid", "7a1b3c40-0000-4000-8000-4" + std::to_string(100000000000 + i % 500)},
             {"track_time", 1760000000 + i * 60},
             {"latitude", 55.7 + i * 1e-5},
             {"longitude", 37.6 + i * 1e-5},
             {"is_offline", true}});
    writeFile(docs + "/marks.json", QByteArray::fromStdString(marks.dump()));
    nlohmann::ordered_json objects = nlohmann::ordered_json::array();
    for (int i = 0; i < 500; ++i)
        objects.push_back({{"uuid", "7a1b3c40-0000-4000-8000-4" + std::to_string(100000000000 + i)},
                           {"title", "Магазин №" + std::to_string(i)},
                           {"address", "ул. Ленина, " + std::to_string(i)},
                           {"full_address", "г. Москва, ул. Ленина, д. " + std::to_string(i)},
                           {"latitude", std::to_string(55.7 + i * 1e-3)},
                           {"longitude", std::to_string(37.6 + i * 1e-3)},
                           {"track_areas", nlohmann::ordered_json::array()}});
    const UserPreferences prefs = storage.preferences();
    prefs.saveObjectsJson(objects);
    prefs.saveOrganizationSettingsJson(
        {{"app_reports_config",
          {{"geoposition_config",
            {{"required", true}, {"agreements_uuids", nlohmann::ordered_json::array()}}}}}});
    prefs.saveCanShowQr(true);
    prefs.saveCanMakeMarks(true);
    prefs.saveUserJson({{"uuid", "5b2e7c10-0000-4000-8000-200000000001"},
                        {"employee_uuid", kEmployee.toStdString()},
                        {"auth_login", "79990000001"},
                        {"visible_name", "Иванова Анна Сергеевна"}});
    QImage avatar(480, 640, QImage::Format_RGB32);
    avatar.fill(Qt::gray);
    avatar.save(docs + "/" + kEmployee, "JPG");
    QImage qr(400, 400, QImage::Format_RGB32);
    qr.fill(Qt::white);
    qr.save(docs + "/qr_" + kEmployee, "PNG");
    std::vector<double> embedding(192, 0.05);
    DataBaseService embeddings;
    embeddings.loadDB();
    embeddings.saveData(kEmployee, embedding);
}

qint64 startUpOnce(LocalStorage& storage) {
    test::OwnServices own(storage);  // a mark queue service of its own: marks.json is read again
    own.users.setUser(*storage.preferences().getUser());
    QElapsedTimer timer;
    timer.start();
    {
        DashboardScreenState state(own);
        QCoro::waitFor(state.startUpFromLocalData());
        if (!state.haveObjects() || own.marks.marksStore().count() != 1000)
            std::fprintf(stderr, "start-up incomplete\n");
    }
    return timer.nsecsElapsed();
}

qint64 plainOnce() {
    QElapsedTimer timer;
    timer.start();
    const QString docs = documentsDir();
    std::size_t sink = 0;
    sink += nlohmann::ordered_json::parse(readFile(docs + "/marks.json").toStdString()).size();
    sink += nlohmann::ordered_json::parse(readFile(docs + "/emb.json").toStdString()).size();
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    sink += nlohmann::ordered_json::parse(settings.value("objects").toString().toStdString()).size();
    sink += nlohmann::ordered_json::parse(settings.value("organization_settings").toString().toStdString())
                .size();
    sink += std::size_t(readFile(docs + "/" + kEmployee).size());
    sink += std::size_t(readFile(docs + "/qr_" + kEmployee).size());
    if (sink == 0) std::fprintf(stderr, "nothing read\n");
    return timer.nsecsElapsed();
}

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    qputenv("PELWICK_DATA_DIR", dir.path().toUtf8());
    benchout::quietProgram();
    LocalStorage storage;
    QCoro::waitFor(storage.session().initPrefs());
    prepare(storage);
    std::vector<qint64> startUp, plain;
    startUpOnce(storage);  // warm-up
    plainOnce();
    for (int i = 0; i < runs; ++i) {
        startUp.push_back(startUpOnce(storage));
        plain.push_back(plainOnce());
    }
    const double s = median(startUp) / 1e6;
    const double p = median(plain) / 1e6;
    std::fprintf(
        benchout::figures(),
        "dashboard start-up from local data (1000 queued marks, 500 objects, avatar and QR): %.2f ms\n", s);
    std::fprintf(benchout::figures(), "plain read and parse of the same files: %.2f ms\n", p);
    std::fprintf(benchout::figures(), "ratio: %.2fx (aim <= 2x)\n", s / p);
    return 0;
}
