#pragma once
// The demo employee's own work object as the simulator serves it, the position a test stands at to be inside
// its geofence, and the organisation's mark rules under which a mark there goes out by itself.
#include "sim_fixture.h"

namespace darnovi::test {

inline constexpr const char* kShopUuid = "7a1b3c40-0000-4000-8000-400000000001";
inline constexpr const char* kShopTitle = "Магазин на Тверской";
// PELWICK_FIXED_POSITION inside the shop's geofence.
inline constexpr const char* kAtTheShop = "55.76165,37.60920,15";

// The organisation's mark rules: a position, no photo and no face: a mark at the object goes out by itself.
inline Json rulesWithoutPhoto() {
    return Json::parse(R"({"app_reports_config":{
        "geoposition_config":{"required":true,"agreements_uuids":[],"send_photo":false},
        "photo_recognition_config":{"required":false,"agreements_uuids":[],"send_photo":false},
        "another_employee_report_config":{"send_photo":true,"recognition_type":"qr"}}})");
}

}  // namespace darnovi::test
