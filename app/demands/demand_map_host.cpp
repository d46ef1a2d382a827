#include "demands/demand_map_host.h"

#include "common/shown_text.h"
#include "demands/demand_card.h"
#include "demands/map/demands_map_view_state.h"
#include "map/map_item.h"
#include "platform/position.h"
#include "shell/shell_services.h"
#include "storage/local_storage.h"

namespace darnovi {

DemandMapHost::DemandMapHost(QObject* parent) : QObject(parent) {}

DemandMapHost::~DemandMapHost() = default;

void DemandMapHost::componentComplete() {
    if (!_services || !_mapItem || !_demand.canConvert<Demand>()) return;
    const QPointer<AppServices> services = _services;
    auto position = [services]() -> QCoro::Task<std::optional<Position>> {
        if (!services) co_return std::nullopt;
        auto asking = services->position().determitePositionWithCheck();
        const std::optional<Position> fix = co_await asking;
        co_return fix;
    };
    _state = std::make_unique<DemandsMapViewState>(std::vector<Demand>{_demand.value<Demand>()}, std::nullopt,
                                                   true, services->storage().seenDemands(), position);
    const map::CameraPosition camera = _state->initialCamera();
    _mapItem->moveTo(camera.target.latitude, camera.target.longitude, camera.zoom);
    _state->start();
    _state->onMapCreated(_mapItem->controller());
}

QString DemandMapHost::title() const {
    const Demand demand = _demand.value<Demand>();
    return trText("demandNumber") + shownText(demand.serial_number);
}

void DemandMapHost::zoomIn() {
    if (_state) _state->zoomIn();
}

void DemandMapHost::zoomOut() {
    if (_state) _state->zoomOut();
}

void DemandMapHost::moveToMy() {
    if (_state) _state->moveToMy();
}

}  // namespace darnovi
