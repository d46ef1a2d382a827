#pragma once
// The phone marks screen ("/marks" when the program runs as Android or iOS): the shared flow of
// MarksScreenBase with the phones' own steps. It waits 12 s for the position, pauses before the start-up
// reads the route's argument, loads what the capture step of this mark needs, shows the own position on the
// map a moment after the fix, retries the position from the FAIL_GEO panel only while online (offline the
// mark goes on without a position), sends directly with the first held object when none is chosen (and sends
// nothing, opening the object list, when there is none at all), chooses the camera of the capture step by the
// mark's owner (front for the own mark, back for another employee's), and runs the liveness check or Face ID
// before the capture step where the mark needs it.
//
// Its map is the vector map of the mark flow (RecoMapViewState, mapView()): the view hands it the map item's
// controller once the item exists (mapCreated); the screen gives it the chosen object alone with its geofence
// radius, the own position and the camera moves. A tap on a point of the map selects that object on the map
// (`mapSelected`); the flow itself does not act on it, the object being chosen from the lists.
#include "marks/map/reco_map_view_state.h"
#include "marks/marks_screen_base.h"

namespace darnovi {

class MarksScreenState : public MarksScreenBase {
    Q_OBJECT
    QML_ELEMENT

public:
    // Where the phone map starts (its zoom counts as the vector map's).
    static constexpr double kMapStartLatitude = 55.796391;
    static constexpr double kMapStartLongitude = 49.108891;
    static constexpr double kMapStartZoom = 7;

    explicit MarksScreenState(QObject* parent = nullptr);

    void failGeoMakeMark() override;
    void moveToMyPosition() override;
    int myLocationMargin() const override;
    // The map item exists: its controller goes to the map's state, which starts drawing.
    void mapCreated(darnovi::map::MapController* controller) override;
    RecoMapViewState* mapView() const { return _map; }

signals:
    // The own position goes to the map (its marker), a moment after the fix.
    void myPositionShown(double latitude, double longitude);
    // A tap on the map selected this object ("" for a tap beside the points and for a drag).
    void mapSelected(const QString& uuid);

protected:
    bool isDesktop() const override { return false; }
    QCoro::Task<> startUpLoads() override;
    void onPositionWithoutObject() override;
    QCoro::Task<bool> preCheck(bool isSelf) override;
    std::optional<OObject> directSendObject() const override;
    void noObjectToSend() override;
    void fillMarkers() override;
    void moveMapTo(double latitude, double longitude) override;

private:
    QCoro::Task<> _setMyPos();

    RecoMapViewState* _map;
    std::vector<OObject> _mapObjects;
};

}  // namespace darnovi
