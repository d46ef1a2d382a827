#pragma once
// The hidden server menu of the login screen: which REST base is in effect, the switches to the production
// and the test server set, and a custom pair of bases. The sets come from the storage root of the services
// it is handed. Every switch saves both bases and rebuilds the REST clients of the repository it is handed,
// so the next request already goes there.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "shell/app_services.h"
#include "storage/local_storage.h"

namespace darnovi {

class ServerMenuState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString currentServer READ currentServer NOTIFY changed)
    Q_PROPERTY(QString currentDocsServer READ currentDocsServer NOTIFY changed)
    Q_PROPERTY(bool canSwitchToProd READ canSwitchToProd NOTIFY changed)
    Q_PROPERTY(bool canSwitchToTest READ canSwitchToTest NOTIFY changed)
    Q_PROPERTY(QString testServerName READ testServerName NOTIFY changed)

public:
    explicit ServerMenuState(QObject* parent = nullptr);
    explicit ServerMenuState(AppServices& services, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    // The texts and switches below follow (changed).
    void setServices(AppServices* services);

    QString currentServer() const;
    QString currentDocsServer() const;
    bool canSwitchToProd() const;
    bool canSwitchToTest() const;
    // The short name of the test set's server: the first label of its host.
    QString testServerName() const;

    Q_INVOKABLE void refresh() { emit changed(); }
    Q_INVOKABLE void switchToProd();
    Q_INVOKABLE void switchToTest();
    // Saves the two texts as they are (an empty one falls back to the build's set) and rebuilds the clients.
    Q_INVOKABLE void setCustom(const QString& server, const QString& docsServer);
    Q_INVOKABLE void openInspector();

signals:
    void servicesChanged();
    void changed();

private:
    // The server sets of the services' storage root (services needed).
    ServerSets servers() const;

    QPointer<AppServices> _services;
};

}  // namespace darnovi
