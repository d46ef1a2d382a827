#pragma once
// The small screens at the end of a mark: the result sheet ("/recsuccess", shown as a sheet over the screen
// that sent the mark), the recognition error screen ("/recerror") with its retry, the offline-queue screen
// ("/markqueue") and the choice among the server face search's candidates ("/globalsearch"). Each reads the
// mark in progress and the last send from the services' MarkHandler.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include "models/mark.h"
#include "models/user_data.h"
#include "shell/app_services.h"

namespace darnovi {

// One row of a mark as the result sheet and the queue screen show it.
struct MarkRow {
    bool isArrival = false;
    QString time;     // MarkRequest::getDateTime2
    QString address;  // "object_address", or empty
    bool onObjectKnown = false;
    bool onObject = false;
    QUrl photo;  // data: URL of the JPEG, or empty when the mark has none
    static MarkRow of(const MarkRequest& request);
    QVariantMap toVariant() const;
};

class RecSuccessScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services MEMBER _services NOTIFY changed REQUIRED)
    Q_PROPERTY(bool asSheet MEMBER _asSheet NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)  // the employee marked, if another
    Q_PROPERTY(bool sent READ sent NOTIFY changed)
    Q_PROPERTY(bool refused READ refused NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool showPhoto READ showPhoto NOTIFY changed)
    Q_PROPERTY(bool isArrival READ isArrival NOTIFY changed)
    Q_PROPERTY(QString objectTitle READ objectTitle NOTIFY changed)
    Q_PROPERTY(QVariantMap mark READ mark NOTIFY changed)

public:
    static constexpr int kCloseAfterMs = 10000;
    explicit RecSuccessScreenState(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QString name() const { return _name; }
    void setName(const QString& name);
    // Delivered (and not refused): "Отметка отправлена"; refused for good: "Сервер отклонил отметку" with the
    // server's message as subtitle; queued: "Отметка сохранена" with the no-signal line.
    bool sent() const;
    bool refused() const;
    QString title() const;
    QString subtitle() const;
    // Only when face recognition is on for the user and the organisation requires a face.
    bool showPhoto() const;
    bool isArrival() const;
    QString objectTitle() const;
    QVariantMap mark() const;

    // The queue button: the queue screen in place of the sheet (or of the page), once: a press on a sheet
    // that no longer shows, or on a page no longer on top, does nothing.
    Q_INVOKABLE void openQueue();
    // What the 10 s wait does: closes the sheet (or the page) when it still shows.
    Q_INVOKABLE void closeNow();

signals:
    void changed();

private:
    QPointer<AppServices> _services;
    bool _asSheet = false;
    QString _name;
    QTimer _closeTimer;
};

class RecErrorScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(darnovi::AppServices* services MEMBER _services NOTIFY changed REQUIRED)
    Q_PROPERTY(int code MEMBER _code NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QUrl image READ image NOTIFY changed)

public:
    explicit RecErrorScreenState(QObject* parent = nullptr) : QObject(parent) {}
    QString text() const;
    QUrl image() const;
    // Codes other than 0 open a new capture step in place of this screen; 0 runs the failed check again
    // first (phones) and does nothing on the desktop.
    Q_INVOKABLE void retry();
    QCoro::Task<> retryTask();

signals:
    void changed();

private:
    void _reopen();
    QPointer<AppServices> _services;
    int _code = 0;
};

class MarkQueueScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services MEMBER _services NOTIFY changed REQUIRED)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY rowsChanged)
    // The window's state: hidden or minimised pauses the screen, shown again resumes it.
    Q_PROPERTY(bool windowActive READ windowActive WRITE setWindowActive NOTIFY changed)

public:
    static constexpr int kRefreshMs = 5000;
    static constexpr int kResumedRefreshMs = 30000;
    explicit MarkQueueScreenState(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QVariantList rows() const { return _rows; }
    int shownCount() const { return _shownCount; }
    // Redraws when the queue's length differs from what the last build showed.
    Q_INVOKABLE void silentRefresh();
    void rebuild();
    bool windowActive() const { return _windowActive; }
    void setWindowActive(bool active);
    void paused();
    void resumed();
    const QTimer* refreshTimer() const { return _timer; }

signals:
    void changed();
    void rowsChanged();

private:
    void _startTimer(int ms);
    QPointer<AppServices> _services;
    QVariantList _rows;
    int _shownCount = 0;
    bool _windowActive = true;
    QPointer<QTimer> _timer;
};

class GlobalSearchChooseScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services MEMBER _services NOTIFY changed REQUIRED)
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY changed)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(int selected READ selected WRITE select NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool recentDialog READ recentDialog NOTIFY changed)

public:
    explicit GlobalSearchChooseScreenState(QObject* parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override {}

    QVariant argument() const { return _argument; }
    // The route's argument: {"search": the GlobalSearch JSON text, "onObject": bool when known}.
    void setArgument(const QVariant& argument);
    QVariantList candidates() const;
    int selected() const { return _selected; }
    void select(int index);
    bool sending() const { return _sending; }
    bool recentDialog() const { return _recentDialog; }

    // "Отметиться": the recent-mark guard, then the send for the selected candidate.
    Q_INVOKABLE void makeMark();
    // The recent-mark dialog: true sends, false closes the dialog only.
    Q_INVOKABLE void answerRecent(bool proceed);
    // "Не найден" and the back arrow.
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    void _send();
    QPointer<AppServices> _services;
    QVariant _argument;
    GlobalSearch _search;
    int _selected = 0;
    bool _sending = false;
    bool _recentDialog = false;
};

}  // namespace darnovi
