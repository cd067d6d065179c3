#pragma once
// A sign-in on a computer where the backend ended an earlier sign-in and left
// that account's files: the same account signs in at once and its files go
// up; another account first has them counted, and when some never reached
// the cloud the user is asked before they are deleted, as a log-out asks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/session.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "reactive/async/task.h"

namespace tv {

struct PendingAccountSwitch {
  Session claimed;                            // the new sign-in, not yet saved
  std::optional<std::string> previous_email;  // whose files would go
  std::uint64_t unsynced = 0;
  bool operator==(const PendingAccountSwitch&) const = default;
};

// What signing in needs from the rest of the program; tests give fakes.
struct SignInFinish {
  // Saves the session, sets the window's and starts the first restore.
  std::function<void(const Session&)> sign_in;
  // Files of this computer not in the cloud (blocking).
  std::function<std::uint64_t()> count_unsynced;
  // Stops what writes and empties the application-support folder (blocking).
  std::function<void()> wipe;
  // Ends a claimed sign-in the user did not want, on the backend.
  std::function<void(const Session&)> give_back;
};

// "Sign in as b@example.org?" and "3 files of a@example.org on this computer
// are not synced yet and will be deleted."
std::string account_switch_title(const std::optional<std::string>& email);
std::string account_switch_message(const PendingAccountSwitch& pending);

// After a successful claim: straight in, in after the wipe (another
// account, nothing unsynced), or `pending` set for the question.
rx::Task<void> sign_in_after_claim(Session claimed, SignInFinish finish,
                                   rx::Signal<std::optional<PendingAccountSwitch>> pending);

struct AccountSwitchProps {
  rx::Signal<std::optional<PendingAccountSwitch>> pending;
  std::shared_ptr<const SignInFinish> finish;
  bool operator==(const AccountSwitchProps&) const = default;
};

// The question while `pending` holds one: "Sign in anyway" wipes and signs
// in, "Cancel" gives the claimed sign-in back and stays signed out.
rx::El AccountSwitchQuestion(rx::Cx& cx, const AccountSwitchProps& props);

}  // namespace tv
