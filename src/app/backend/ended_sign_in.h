#pragma once
// A sign-in the backend ended (its refresh refused: logged out from another
// place, revoked, or lapsed) while this computer still holds the account's
// files. The window goes to the sign-in screen and the files stay: they go
// up after the same account signs in again, and another account's sign-in
// asks before they are deleted, as a log-out does.

#include <functional>
#include <optional>
#include <string>

#include "app/session.h"

namespace tv {

struct EndedSignIn {
  std::optional<std::string> email;  // none when the session had no address
};

// The sign-in that ended here, kept in the application-support folder until
// the next sign-in. Nothing when none ended (or after a log-out's wipe).
std::optional<EndedSignIn> load_ended_sign_in();
void forget_ended_sign_in();

// Whether `email` signing in would take over another account's files: the
// ended sign-in's address differs, or one of the two is not known.
bool is_another_account(const EndedSignIn& ended, const std::optional<std::string>& email);

// After the backend refused `ended`'s refresh: its session file goes (unless
// a newer sign-in replaced it meanwhile, then nothing happens), its address
// is kept and the window is told. Any thread.
void end_refused_sign_in(const Session& ended);

// The window's part, called on the thread that ended the sign-in. One
// handler at a time; an empty one removes it.
void set_sign_in_ended_handler(std::function<void()> handler);

}  // namespace tv
