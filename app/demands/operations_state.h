#pragma once
// The shift's tasks: the block "Задачи" (OperationsItemState) loads them through the proxy for the demand's
// shift-assignment id and shows their number; a tap opens "/operations" (OperationsListModel), the list with
// their times and the one in progress.
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <memory>
#include <optional>

#include "models/proxy.h"
#include "shell/app_services.h"

namespace darnovi {

class OperationsItemState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The demand (a route argument value); setting it starts a load.
    Q_PROPERTY(QVariant demand READ demand WRITE setDemand NOTIFY demandChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool hasTasks READ hasTasks NOTIFY changed)

public:
    explicit OperationsItemState(QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    QVariant demand() const { return _demandArgument; }
    void setDemand(const QVariant& demand);

    // A new load; the answer of an earlier one is dropped. Also at every notification of the repository.
    Q_INVOKABLE void load();
    // Opens "/operations" once the answer is in; false before it or after a failed load.
    Q_INVOKABLE bool open();

    bool loading() const { return _loading; }
    // "Нет задач в смене", "<n> задач в смене", or the text of "dataNotLoaded".
    QString text() const;
    bool hasTasks() const { return _answer && _count > 0; }

signals:
    void servicesChanged();
    void demandChanged();
    void changed();
    void loaded();

private:
    QCoro::Task<> _load(int generation, std::int64_t id);

    QPointer<AppServices> _services;
    QVariant _demandArgument;
    std::optional<Demand> _demand;
    bool _loading = false;
    bool _done = false;
    int _generation = 0;  // loads so far: a newer load replaces an answer still on its way
    int _count = 0;
    std::optional<ProxyResponse> _answer;
};

class OperationsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The services whose device clock tells which task runs now (none: a clock of the system's).
    Q_PROPERTY(darnovi::AppServices* services MEMBER _services)

public:
    enum Roles { NAME = Qt::UserRole + 1, LABEL, RIGHT_NOW };
    explicit OperationsListModel(QObject* parent = nullptr);

    // The tasks of the answer (the route's argument when none is given), each row's progress as of now.
    Q_INVOKABLE void setArgument(const QVariant& argument);
    void setAnswer(ProxyResponse answer);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QPointer<AppServices> _services;
    std::vector<std::shared_ptr<Operation>> _operations;
};

}  // namespace darnovi

Q_DECLARE_METATYPE(darnovi::ProxyResponse)
