#pragma once
// The "Publish via Zernio" dialog: one export, one caption, any number of
// the accounts connected through Zernio. Its state belongs to the step, so a
// closed dialog keeps its caption, ticks and outcome until the step goes.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/social/zernio_client.h"
#include "clips/clip_params.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/editor/share/share_services.h"

namespace tv::share {

struct ZernioDialogState {
  rx::Signal<bool> opened;  // the first opening happened (caption seeded, list asked for)
  rx::Signal<std::string> caption;
  rx::Signal<std::vector<ZernioAccount>> accounts;
  rx::Signal<bool> accounts_loading;
  rx::Signal<std::optional<std::string>> accounts_error;
  rx::Signal<std::set<std::string>> selected_ids;
  rx::Signal<bool> posting;
  rx::Signal<std::optional<std::string>> post_error;
  rx::Signal<bool> posted;
  bool operator==(const ZernioDialogState&) const = default;
};
ZernioDialogState make_zernio_dialog_state(rx::Cx& cx);

// Opens the dialog for `path`; the first opening of a step's mount takes the
// clip's caption and starts loading the accounts on a task of `owner`.
void open_zernio_dialog(const ZernioDialogState& state, const rx::Signal<std::optional<std::string>>& target,
                        const std::string& path, const std::string& post_text,
                        const std::optional<Session>& session, const rx::Handle& owner,
                        std::shared_ptr<const ShareServices> services);

struct ZernioModalProps {
  std::string path;
  rx::Signal<std::optional<std::string>> target;
  rx::Signal<std::optional<Session>> session;
  ZernioDialogState state;
  rx::Handle owner;  // the step: the post outlives the dialog
  std::shared_ptr<const ShareServices> services;
  bool operator==(const ZernioModalProps&) const = default;
};
rx::El ZernioModal(rx::Cx& cx, const ZernioModalProps& props);

}  // namespace tv::share
