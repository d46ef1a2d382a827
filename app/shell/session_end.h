#pragma once
// What a refused access token (an answer 401) does wherever it comes, be it a screen's load, a mark's send or
// the resend of queued marks: the session is over at once.
namespace darnovi {

class AppServices;

// Removes the access token (the soft logout, not waited for), leaves no current user, closes the sheet that
// shows and opens the sign-in ("/auth") with nothing beneath it.
void endRefusedSession(AppServices& services);

}  // namespace darnovi
