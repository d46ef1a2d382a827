#pragma once
// The object and position steps of a mark, shared by the marks screen of the desktop (MarksScreenWinState)
// and of the phones (MarksScreenState): the user chooses the work object, the screen gets the device position
// and tests it against the object's geofence, then fixes the trusted mark time and sends the mark at once or
// hands it to the capture step. The two screens differ in the position time-out, the start-up, what a
// position without an object does, the no-fix panel and the hand-over; those are the virtual steps below.
//
// Everything the screen starts and does not wait for (the position request, the near-object update, the 3 s
// continuation, the pauses before the result sheet) ends quietly once the screen is gone or closed: no mark
// is made after the user has left. The start-up always clears `loading`, however it ends. A position request
// that fails (an error, the permission refused, the position service off) counts as no fix: FAIL_GEO with its
// retry.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

#include "map/map_controller.h"
#include "marks/mark_argument.h"
#include "marks/mark_camera.h"
#include "marks/objects_list_model.h"
#include "marks/trusted_time.h"
#include "models/object.h"
#include "platform/position.h"
#include "shell/app_services.h"

namespace darnovi {

class MarkHandler;

class MarksScreenBase : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The route's Argument (isArrival, isSelf); read again whenever it is set.
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY changed)
    Q_PROPERTY(bool autoStart MEMBER _autoStart NOTIFY changed)
    Q_PROPERTY(bool isArrival READ isArrival NOTIFY changed)
    Q_PROPERTY(bool isSelf READ isSelf NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int bottomState READ bottomStateValue NOTIFY changed)
    Q_PROPERTY(bool geoRequired READ geoRequired NOTIFY changed)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString stepText READ stepText NOTIFY changed)
    Q_PROPERTY(double stepProgress READ stepProgress NOTIFY changed)
    Q_PROPERTY(bool hasObject READ hasObject NOTIFY changed)
    Q_PROPERTY(QString objectTitle READ objectTitle NOTIFY changed)
    Q_PROPERTY(QString objectAddress READ objectAddress NOTIFY changed)
    Q_PROPERTY(bool hasPosition READ hasPosition NOTIFY changed)
    Q_PROPERTY(QVariantList nearObjects READ nearObjects NOTIFY changed)
    Q_PROPERTY(bool panelOpen READ panelOpen WRITE setPanelOpen NOTIFY changed)
    // The modal "sendingMark" dialog shows while a direct send runs.
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(darnovi::ObjectsListModel* objectList READ objectList CONSTANT)
    // The map: the point it was last moved to, the geofence circles and the markers (lists of maps, see
    // fillMarkers).
    Q_PROPERTY(double mapLatitude READ mapLatitude NOTIFY mapMoved)
    Q_PROPERTY(double mapLongitude READ mapLongitude NOTIFY mapMoved)
    Q_PROPERTY(QVariantList circles READ circles NOTIFY changed)
    Q_PROPERTY(QVariantList markers READ markers NOTIFY changed)
    // Phones: the vector map of the mark flow (the state draws on it); the desktop: the raster map of the
    // circle and marker lists.
    Q_PROPERTY(bool vectorMap READ vectorMap CONSTANT)
    // The my-location button's distance from the map's bottom edge.
    Q_PROPERTY(int myLocationMargin READ myLocationMargin NOTIFY servicesChanged)
    QML_NAMED_ELEMENT(MarksScreenBase)
    QML_UNCREATABLE("The base of the marks screens' states")

public:
    static constexpr double kStartLatitude = 55.7522;
    static constexpr double kStartLongitude = 37.6155;
    static constexpr int kZoom = 17;

    enum class BottomState { LOADING_GEO, TO_ALL, FAIL_GEO, YOU_ON_OBJECT, YOU_NOT_ON_OBJECT };
    Q_ENUM(BottomState)

    // The pauses of the flow, on the services' time source (tests move theirs by hand or make them short).
    struct Timing {
        int positionTimeoutMs = 20000;
        int continueAfterMs = 3000;   // after YOU_ON_OBJECT
        int closePauseMs = 300;       // after a direct send, before the screen closes
        int sheetPauseMs = 200;       // after it closed, before the result sheet
        int handOverPauseMs = 200;    // before the capture step replaces the screen
        int startPauseMs = 0;         // phones: before the start-up reads the argument
        int myPositionPauseMs = 500;  // phones: before the own position goes to the map
    };

    explicit MarksScreenBase(QObject* parent = nullptr);
    ~MarksScreenBase() override;

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    QVariant argument() const { return _argument; }
    void setArgument(const QVariant& argument);
    void setTiming(const Timing& timing) { _timing = timing; }
    const Timing& timing() const { return _timing; }

    void classBegin() override {}
    void componentComplete() override;
    // initState: the organisation's rules, then the start-up. Once; a call without services does nothing.
    Q_INVOKABLE void start();
    // The screen is leaving (its page is removed): nothing pending acts any more.
    Q_INVOKABLE void dispose();

    // Controls of the view.
    Q_INVOKABLE void chooseNear(int index);
    Q_INVOKABLE void chooseListed(int row);
    void chooseObject(const OObject& object);
    // The "makeMark" box of the FAIL_GEO panel.
    Q_INVOKABLE virtual void failGeoMakeMark();
    // The "makeMark" box of the YOU_NOT_ON_OBJECT panel.
    Q_INVOKABLE void makeMarkOffObject();
    Q_INVOKABLE void openPanel() { setPanelOpen(true); }
    Q_INVOKABLE void setSearchText(const QString& text);
    // The back controls.
    Q_INVOKABLE void close();

    // One position request (callers do not wait); `upd` redraws with LOADING_GEO at once.
    void requestPosition(bool upd = false);
    void checkWhetherOnObject();
    // Trusted time, then the direct send or the hand-over (callers do not wait).
    void continueCreatingMark(std::optional<Position> position, bool isSelf);

    bool isArrival() const { return _isArrival; }
    bool isSelf() const { return _isSelf; }
    bool loading() const { return _loading; }
    BottomState bottomState() const { return _bottomState; }
    int bottomStateValue() const { return int(_bottomState); }
    bool geoRequired() const { return _geoRequired; }
    bool faceRequired() const { return _faceRequired; }
    bool friendSendPhoto() const { return _friendSendPhoto; }
    bool geoSendPhoto() const { return _geoSendPhoto; }
    int stepCount() const;
    QString title() const;
    QString stepText() const;
    double stepProgress() const { return _object ? 0.66 : 0.33; }
    bool hasObject() const { return _object.has_value(); }
    const std::optional<OObject>& object() const { return _object; }
    QString objectTitle() const;
    QString objectAddress() const;
    bool hasPosition() const { return _position.has_value(); }
    const std::optional<Position>& position() const { return _position; }
    bool onObject() const { return _onObject; }
    QVariantList nearObjects() const;
    bool panelOpen() const { return _panelOpen; }
    void setPanelOpen(bool open);
    bool sending() const { return _sending; }
    ObjectsListModel* objectList() { return &_objectList; }
    bool closed() const { return _closed; }
    double mapLatitude() const { return _mapLatitude; }
    double mapLongitude() const { return _mapLongitude; }
    // Circle: {"latitude", "longitude", "radius" (m), "fillColor", "borderColor", "borderWidth"}.
    QVariantList circles() const { return _circles; }
    // Marker: {"latitude", "longitude", "color", "text"}; the object first, the own position over it.
    QVariantList markers() const { return _markers; }
    // The my-location button: the map back to the position at zoom 17.
    Q_INVOKABLE virtual void moveToMyPosition();
    bool vectorMap() const { return !isDesktop(); }
    // The map item exists (phones: its controller goes to the vector map's state).
    Q_INVOKABLE virtual void mapCreated(darnovi::map::MapController* controller) { Q_UNUSED(controller) }
    virtual int myLocationMargin() const { return 16; }
    // The camera chosen for the capture step (phones; none on the desktop).
    const std::optional<CameraDescription>& camera() const { return _camera; }

    // The title of an object as the lists show it ("object" when it has none).
    static QString titleOf(const OObject& object);

signals:
    void servicesChanged();
    void changed();
    // The start-up (its loads) is over, however it ended.
    void startUpFinished();
    // A position request ended (with or without a fix).
    void positionFinished();
    // The screen hands the mark to the capture step, which replaces it on the navigator (MarkHandler holds
    // the mark).
    void captureStepRequested();
    // The mark was sent directly; the result is in MarkHandler.
    void directSendFinished(bool ok);
    // The drift test refused the mark.
    void markRefused();
    // The map goes to the point at the zoom.
    void mapMoved(double latitude, double longitude, int zoom);

protected:
    // What differs between the two screens.
    virtual bool isDesktop() const = 0;
    virtual QCoro::Task<> startUpLoads() = 0;
    virtual void onPositionWithoutObject() = 0;
    // Rebuilds what the map shows of the object and the position (the circle and marker lists here).
    virtual void fillMarkers();
    // The map goes to the point (zoom 17).
    virtual void moveMapTo(double latitude, double longitude);
    // Phones: the liveness check or Face ID before the capture step; false opens "/recerror" 0.
    virtual QCoro::Task<bool> preCheck(bool isSelf);
    // The object a direct send uses (the chosen one on the desktop).
    virtual std::optional<OObject> directSendObject() const { return _object; }
    // A direct send that has no object at all.
    virtual void noObjectToSend() {}

    void setBottomState(BottomState state);
    void setLoading(bool loading);
    void redraw() { emit changed(); }
    MarkHandler& marks() const;
    // Waits `ms` on the services' time source; throws OwnerGone when the screen went or closed meanwhile.
    QCoro::Task<> pause(int ms);
    // Throws OwnerGone when the screen closed.
    void ensureOpen() const;

    QPointer<AppServices> _services;
    QVariant _argument;
    Timing _timing;
    bool _isArrival = true;
    bool _isSelf = true;
    bool _loading = false;
    BottomState _bottomState = BottomState::LOADING_GEO;
    std::optional<OObject> _object;
    std::optional<Position> _position;
    bool _onObject = false;
    std::optional<CameraDescription> _camera;
    bool _geoRequired = false;
    bool _faceRequired = false;
    bool _friendFace = false;
    bool _friendSendPhoto = false;
    bool _geoSendPhoto = false;
    bool _panelOpen = false;
    bool _sending = false;
    bool _positionRunning = false;
    QString _searchText;
    ObjectsListModel _objectList;
    double _mapLatitude = kStartLatitude;
    double _mapLongitude = kStartLongitude;
    QVariantList _circles;
    QVariantList _markers;

private:
    QCoro::Task<> _startUp();
    QCoro::Task<> _pos(bool upd);
    QCoro::Task<> _goNextAfterDelay();
    QCoro::Task<> _continueCreatingMark(std::optional<Position> position, bool isSelf);
    QCoro::Task<> _directSend(std::optional<Position> position, qint64 markTime);
    QCoro::Task<> _handOver(std::optional<Position> position, bool isSelf, qint64 markTime);
    void _readArgument();

    bool _autoStart = true;
    bool _started = false;
    bool _closed = false;
    bool _continuing = false;
};

}  // namespace darnovi
