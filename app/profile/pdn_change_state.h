#pragma once
// State of the personal-data change screen: the request it sends, and the progress shown in place of its send
// button while the request is on its way.
#include <QList>
#include <QObject>
#include <QPair>
#include <QQmlEngine>
#include <QString>

#include <QCoro/QCoroTask>

namespace darnovi {

class ApiRepoProvider;

class PdnChangeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pdnInProgress READ pdnInProgress NOTIFY changed)

public:
    explicit PdnChangeState(QObject* parent = nullptr) : QObject(parent) {}

    bool pdnInProgress() const { return _inProgress; }
    // Sends the changes (label -> new value, in order) as one request; true when the server accepted it.
    // pdnInProgress is true, with a notification each way, while the request runs.
    QCoro::Task<bool> send(ApiRepoProvider& repository, QList<QPair<QString, QString>> changes);

signals:
    void changed();

private:
    bool _inProgress = false;
};

}  // namespace darnovi
