// Mounting what the program holds into a page loaded afresh: the same ids,
// so refs, listeners and script lookups by id hold as before.
#include "reactive/runtime.h"

namespace tv::rx {

void Runtime::remount() {
  // Whatever was written for the old page would name nodes and templates the
  // new one never had.
  patch_.forget_page();
  if (root_) insert_new(root_.get(), 0, 0);
  for (const auto& [type, flags] : document_types_) patch_.listen_document(type, flags);
  send_patch();
  // After the batch: a script may look up its nodes as soon as it starts.
  // In the order they were first started, as the page first ran them.
  for (const auto& [id, open] : evals_) host_.run_script(open.script);
}

}  // namespace tv::rx
