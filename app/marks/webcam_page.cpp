#include "marks/webcam_page.h"

#include "common/wait_gate.h"
#include "shell/navigator.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace darnovi {

QVariant webcamPageArgument(WebcamPageMode mode) {
    return QVariantMap{{QStringLiteral("photo"), mode == WebcamPageMode::PHOTO}};
}

WebcamPageResult webcamPageResult(WebcamPageMode mode, const QVariant& result) {
    WebcamPageResult page;
    if (mode == WebcamPageMode::PHOTO) {
        const QVariantMap map = result.toMap();
        page.photo = map.value(QStringLiteral("photo")).toString();
        page.detectorUnavailable = map.value(QStringLiteral("detectorUnavailable")).toBool();
    } else if (result.typeId() == QMetaType::QString)
        page.code = result.toString();
    return page;
}

QCoro::Task<WebcamPageResult> openWebcamPage(Navigator& navigator, WebcamPageMode mode) {
    const QString route = QString::fromLatin1(kWebcamRoute);
    QPointer<Navigator> guard(&navigator);
    if (!navigator.push(route, webcamPageArgument(mode))) co_return WebcamPageResult();
    const int depth = navigator.depth();
    auto gate = std::make_shared<WaitGate>();
    auto result = std::make_shared<QVariant>();
    QObject::connect(&navigator, &Navigator::popped, gate.get(),
                     [gate, result, guard, depth, route](const QString& popped, const QVariant& value) {
                         if (!guard || popped != route || guard->depth() != depth - 1) return;
                         *result = value;
                         gate->finish();
                     });
    // A route that replaced the page (a sign-out, a cleared stack) ends the wait with nothing.
    QObject::connect(&navigator, &Navigator::depthChanged, gate.get(), [gate, guard, depth, route] {
        if (!guard) return gate->finish();
        const QStringList open = guard->routes();
        if (open.size() < depth || open.value(depth - 1) != route) gate->finish();
    });
    QObject::connect(&navigator, &QObject::destroyed, gate.get(), [gate] { gate->finish(); });
    if (!gate->finished) {
        auto done = qCoro(gate.get(), &WaitGate::done);
        co_await done;
    }
    co_return webcamPageResult(mode, *result);
}

}  // namespace darnovi
