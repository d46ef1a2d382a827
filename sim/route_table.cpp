#include "route_table.h"

namespace darnovi::sim {

void RouteTable::add(const QString& method, const QString& pattern, Handler handler) {
    _routes.push_back({method.toUpper(), pattern.split(u'/'), std::move(handler)});
}

bool RouteTable::_matches(const Route& route, const QStringList& segments, QStringList* params) {
    if (route.segments.size() != segments.size()) return false;
    QStringList captured;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& expected = route.segments[i];
        if (expected.startsWith(u'{') && expected.endsWith(u'}')) {
            if (segments[i].isEmpty()) return false;
            captured.append(segments[i]);
        } else if (expected != segments[i]) {
            return false;
        }
    }
    if (params) *params = captured;
    return true;
}

RouteTable::Match RouteTable::find(const QString& method, const QString& path, const Handler** handler,
                                   QStringList* params) const {
    const QStringList segments = path.split(u'/');
    bool pathKnown = false;
    for (const Route& route : _routes) {
        if (!_matches(route, segments, params)) continue;
        if (route.method == method) {
            *handler = &route.handler;
            return Match::FOUND;
        }
        pathKnown = true;
    }
    return pathKnown ? Match::WRONG_METHOD : Match::NONE;
}

}  // namespace darnovi::sim
