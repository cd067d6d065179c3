#pragma once
// The composer's multi-select of the accounts a post goes to. The composer
// owns the accounts (X and Zernio, each with the label the user sees) and the
// set of chosen ids; the picker only reads the list and edits the set, and
// owns nothing but whether its panel is open. Clicking a row keeps the panel
// open so that several accounts can be chosen in a row.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <optional>

#include "app/session.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

// One account: its id (what goes into the set) and its label.
using AccountOption = std::pair<std::string, std::string>;

struct AccountPickerProps {
  std::vector<AccountOption> options;  // in display order
  rx::Signal<std::set<std::string>> selected;
  bool loading = false;
  // Signed in: "Connect an account" opens the account page with a web token,
  // which lets that page connect accounts to this workspace.
  rx::Signal<std::optional<Session>> session;
  bool operator==(const AccountPickerProps&) const = default;
};
rx::El AccountPickerDropdown(rx::Cx& cx, const AccountPickerProps& props);

// The trigger's text: "Select account" when no option is chosen, the chosen
// option's label for one, "{first label} +{others} more" for several, in
// option order. Ids that match no option do not count; two options sharing an
// id both count.
std::string account_picker_label(const std::vector<AccountOption>& options,
                                 const std::set<std::string>& selected);

// Where accounts are connected: the web account page; with a web token, the
// page for this user and workspace (every query value percent-encoded).
std::string account_page_url();
std::string account_page_url(std::string_view web_token, std::string_view workspace_id);

}  // namespace tv
