#include "demands/demands_fragment_map_state.h"

#include <QCoro/QCoroSignal>

#include "common/wait_gate.h"
#include "demands/demand_card.h"
#include "demands/demand_diff.h"
#include "demands/demand_list_model.h"
#include "demands/map/demands_map_view_state.h"
#include "map/map_item.h"
#include "platform/clocks.h"
#include "platform/console.h"
#include "platform/position.h"
#include "shell/navigator.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

namespace {

const char* typeName(int tab) {
    switch (tab) {
        case 0:
            return "NEW";
        case 1:
            return "ASSIGNED";
        case 2:
            return "ACCEPTED";
        default:
            return "null";
    }
}

}  // namespace

DemandsFragmentMapState::DemandsFragmentMapState(QObject* parent) : QObject(parent) {}

DemandsFragmentMapState::~DemandsFragmentMapState() = default;

User DemandsFragmentMapState::_user() const {
    return _services ? _services->users().user() : User{};
}

std::vector<Demand> DemandsFragmentMapState::tabDemands() const {
    const std::optional<DemandType> type = demandTypeForTab(_type);
    if (!_services || !type) return {};
    return DemandListModel::tabList(_services->demands().demands(), *type, _user(),
                                    _services->demands().date1(), _services->clocks().device.now());
}

void DemandsFragmentMapState::start() {
    if (_started || !_services || !_mapItem) return;
    _started = true;
    _demands = tabDemands();
    const QPointer<AppServices> services = _services;
    auto position = [services]() -> QCoro::Task<std::optional<Position>> {
        if (!services) co_return std::nullopt;
        auto asking = services->position().determitePositionWithCheck();
        const std::optional<Position> fix = co_await asking;
        co_return fix;
    };
    _view = std::make_unique<DemandsMapViewState>(_demands, demandTypeForTab(_type), false,
                                                  _services->storage().seenDemands(), position);
    const QPointer<DemandsFragmentMapState> self(this);
    _view->setOnSelect([self](std::optional<Demand> demand) {
        if (self) self->_select(std::move(demand));
    });
    _view->setOnLowZoom([self](bool low) {
        if (!self || self->_lowZoom == low) return;
        self->_lowZoom = low;
        emit self->lowZoomChanged();
    });
    // Opens the demands of one place and completes when their list has closed.
    _view->setOpenDemandsList([self](std::vector<Demand> demands) -> QCoro::Task<> {
        if (!self || !self->_services) co_return;
        Navigator& navigator = self->_services->navigator();
        auto gate = std::make_shared<WaitGate>();
        QObject::connect(&navigator, &Navigator::popped, gate.get(),
                         [gate = gate.get()](const QString& route) {
                             if (route == QLatin1String("/demandslist")) gate->finish();
                         });
        if (!navigator.push(QStringLiteral("/demandslist"), QVariant::fromValue(demands))) co_return;
        if (!gate->finished) {
            auto closed = qCoro(gate.get(), &WaitGate::done);
            co_await closed;
        }
    });
    connect(&_services->demands(), &DemandsProvider::changed, this, &DemandsFragmentMapState::_followList);
    connect(&_services->navigator(), &Navigator::popped, this, [this](const QString& route) {
        if (route != QLatin1String("/demand") || !_detailOpen) return;
        _detailOpen = false;
        if (_view) _view->smallRefresh();
    });

    _view->build();
    consoleLine(QStringLiteral("items = ") + QString::number(_demands.size()));
    const map::CameraPosition camera = _view->initialCamera();
    _mapItem->moveTo(camera.target.latitude, camera.target.longitude, camera.zoom);
    _view->start();
    _view->onMapCreated(_mapItem->controller());
    emit demandsChanged();
}

void DemandsFragmentMapState::setType(int type) {
    if (type < 0 || type > 2 || type == _type) return;
    _type = type;
    emit typeChanged();
    if (!_started) return;
    // A tab change: no card any more, and the new tab's points with the camera on its first demand.
    consoleLine(QStringLiteral("new type = ") + QLatin1String(typeName(type)));
    _select(std::nullopt);
    _demands = tabDemands();
    consoleLine(QStringLiteral("items = ") + QString::number(_demands.size()));
    if (_view) _view->refresh(_demands, demandTypeForTab(_type), true);
    emit demandsChanged();
}

void DemandsFragmentMapState::_followList() {
    if (!_view) return;
    std::vector<Demand> list = tabDemands();
    // Only a real change of the tab's list redraws the points; the camera stays where it is.
    if (!demandListsDiffer(_view->demands(), list)) return;
    _demands = list;
    consoleLine(QStringLiteral("items = ") + QString::number(_demands.size()));
    _view->refresh(std::move(list), demandTypeForTab(_type));
    emit demandsChanged();
}

void DemandsFragmentMapState::_select(std::optional<Demand> demand) {
    const bool same =
        demand.has_value() == _selected.has_value() && (!demand || demand->uuid == _selected->uuid);
    if (same) return;
    _selected = std::move(demand);
    _card.reset();
    if (_selected && _services) {
        _card = std::make_unique<DemandListModel>(*_services, _type);
        _card->setFixed({*_selected});
        connect(_card.get(), &QAbstractItemModel::dataChanged, this,
                &DemandsFragmentMapState::selectionChanged);
    }
    emit selectionChanged();
    emit cardShown(_selected.has_value());
}

QVariantMap DemandsFragmentMapState::card() const {
    if (!_card || _card->demandCount() == 0) return {};
    return _card->data(_card->index(0), DemandListModel::CARD).toMap();
}

int DemandsFragmentMapState::bottomState() const {
    if (!_card || _card->demandCount() == 0) return int(BottomStates::NEW);
    return int(_card->bottomStateAt(0));
}

bool DemandsFragmentMapState::tapEnabled() const {
    return _card && _card->demandCount() > 0 &&
           _card->data(_card->index(0), DemandListModel::OPENABLE).toBool();
}

void DemandsFragmentMapState::zoomIn() {
    if (_view) _view->zoomIn();
}

void DemandsFragmentMapState::zoomOut() {
    if (_view) _view->zoomOut();
}

void DemandsFragmentMapState::moveToMy() {
    if (_view) _view->moveToMy();
}

void DemandsFragmentMapState::closeCard() {
    _select(std::nullopt);
}

void DemandsFragmentMapState::respondSelected() {
    if (_card && _card->demandCount() > 0) _card->respond(0);
}

bool DemandsFragmentMapState::openSelected() {
    if (!_card || _card->demandCount() == 0 || !_card->open(0)) return false;
    _detailOpen = true;
    return true;
}

}  // namespace darnovi
