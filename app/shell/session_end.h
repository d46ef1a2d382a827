#pragma once
// What a refused access token (an answer 401) does wherever it comes, be it a screen's load, a mark's send or
// the resend of queued marks: the session is over at once. An answer about the password's expiration ends it
// too, for the password renewal.
#include <optional>

#include "models/base_model.h"

namespace darnovi {

class AppServices;

// How a failed call's answer ends the session: the access token refused (401), or the password expired (a 403
// whose message speaks of its "expiration"). Any other failure, and an answer with data, end nothing.
enum class SessionEnd { NONE, REFUSED, PASSWORD_EXPIRED };

SessionEnd sessionEndOf(const std::optional<ServerError>& error);
template <class T>
SessionEnd sessionEndOf(const BaseModel<T>& answer) {
    return answer.data ? SessionEnd::NONE : sessionEndOf(answer.error);
}

// Removes the access token (the soft logout, not waited for), leaves no current user, closes the sheet that
// shows and opens the sign-in ("/auth") with nothing beneath it.
void endRefusedSession(AppServices& services);

// Leaves a session that ended: the sign-in as endRefusedSession does, or, after the password's expiration,
// the password renewal ("/password") with nothing beneath it and the session's password-expired flag set.
// Does nothing for SessionEnd::NONE.
void leaveEndedSession(AppServices& services, SessionEnd end);

}  // namespace darnovi
