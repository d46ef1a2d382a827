#include "dashboard/maybe_update_state.h"

#include "shell/navigator.h"
#include "storage/local_storage.h"

namespace darnovi {

void MaybeUpdateState::update() {
    const QPointer<AppServices> services = _services;
    notNow();
    if (services) services->storage().session().update();  // failures are ignored there
}

void MaybeUpdateState::notNow() {
    if (_services) _services->navigator().pop();
}

}  // namespace darnovi
