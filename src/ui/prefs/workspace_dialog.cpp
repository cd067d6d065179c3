#include "ui/prefs/workspace_dialog.h"

#include <memory>
#include <optional>
#include <string>

#include "app/workspaces.h"
#include "base/unicode.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/widgets/text_input.h"
#include "ui/workspace_epoch.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;
using Kind = WorkspaceDialogRequest::Kind;

namespace {

// What one opening of the dialog keeps between its renders.
struct Opening {
  std::uint64_t count = 0;  // openings so far; keys the name field
  bool open = false;
  std::string name;  // the field's text, kept on every input
  // The workspace a Create of this opening made, and the name it was given:
  // after a failed switch, confirming again switches to it instead of
  // making another one.
  std::optional<std::string> created_id;
  std::string created_name;
};

struct Texts {
  const char* title;
  const char* placeholder;
  const char* confirm;
};

Texts texts_of(Kind kind) {
  if (kind == Kind::Rename) return {"Rename workspace", "Workspace name", "Save"};
  return {"New workspace", "e.g. Client X, Side project, Studio", "Create"};
}

// Makes the workspace once per opening, then (again, after a failure) names
// and switches to it. The message of the step that failed, or nothing.
std::optional<std::string> confirm_create(Opening& o, const std::string& name) {
  if (!o.created_id) {
    auto made = create_workspace(name);
    if (!made) return made.error().message();
    o.created_id = *made;
    o.created_name = name;
  } else if (name != o.created_name) {
    if (auto st = write_workspace_name(*o.created_id, name); !st) return st.error().message();
    o.created_name = name;
  }
  if (auto st = set_current_workspace(*o.created_id); !st) return st.error().message();
  return std::nullopt;
}

}  // namespace

El WorkspaceDialog(rx::Cx& cx, const WorkspaceDialogProps& p) {
  std::shared_ptr<Opening> opening = cx.cell<Opening>();
  rx::Signal<std::optional<std::string>> error = cx.signal<std::optional<std::string>>(std::nullopt);
  auto request = p.request;
  auto on_created = p.on_created;
  auto register_workspace = p.register_workspace;
  auto close = [request] { request.set(WorkspaceDialogRequest{}); };
  auto confirm = [opening, error, request, on_created, register_workspace, close] {
    const std::string name(base::text::trim(opening->name));
    if (name.empty()) {
      error.set("Name can't be empty.");
      return;
    }
    const WorkspaceDialogRequest req = request.peek();
    if (req.kind == Kind::Create) {
      if (auto failed = confirm_create(*opening, name)) {
        error.set(std::move(failed));
        return;
      }
      bump_workspace_epoch();
      register_workspace(*opening->created_id);
      on_created();
    } else if (req.kind == Kind::Rename) {
      if (auto st = write_workspace_name(req.id, name); !st) {
        error.set(st.error().message());
        return;
      }
      bump_workspace_revision();
    }
    close();
  };

  auto on_input = cx.callback<void(std::string)>([opening, error](std::string text) {
    opening->name = std::move(text);
    if (error.peek()) error.set(std::nullopt);
  });
  // Enter confirms with the kept text, like the button.
  auto on_enter = cx.callback<void(std::string)>([confirm](std::string) { confirm(); });
  const WorkspaceDialogRequest& req = p.request.read();
  if (req.kind == Kind::Closed) {
    opening->open = false;
    return El();
  }
  if (!opening->open) {
    // A fresh opening: the field starts from the mode's text, never from
    // what an earlier opening left.
    opening->open = true;
    ++opening->count;
    opening->name = req.kind == Kind::Rename ? req.name : std::string();
    opening->created_id.reset();
  }

  UncontrolledInputProps field;
  field.cls = "workspace-input";
  field.placeholder = texts_of(req.kind).placeholder;
  field.initial_value = opening->name;
  field.autofocus = true;
  field.on_input = on_input;
  field.on_enter = on_enter;

  const Texts t = texts_of(req.kind);
  const auto& message = error.read();
  return el("div")
      .cls("confirm-backdrop workspace-backdrop")
      .on("click", [close](Event&) { close(); })
      .children(
          el("div")
              .cls("confirm-card workspace-card")
              .on("click", stop_propagation_handler)
              .children(
                  el("div").cls("confirm-title").text(t.title),
                  el("div").cls("workspace-form").children(
                      rx::component(UncontrolledInput, std::move(field), "UncontrolledInput")
                          .key("ws-name-" + std::to_string(opening->count)),
                      message ? el("div").cls("workspace-error").text(*message) : El()),
                  el("div").cls("confirm-actions").children(
                      el("button").cls("ghost").text("Cancel").on("click", [close](Event&) { close(); }),
                      el("button").cls("primary").text(t.confirm).on("click",
                                                                      [confirm](Event&) { confirm(); }))));
}

}  // namespace tv
