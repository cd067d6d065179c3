/*
 * Stands in for the page in tests: the runtime's patches go into an in-memory DOM, and its scripts
 * are recorded, with a few recognised ones answered. Traffic the other way is JSON text handed to
 * `Runtime::deliver`, built from test actions such as clicks, typing and script replies. Most
 * actions end by settling the virtual loop, so a test can inspect the DOM as soon as they return.
 * Patch errors do not throw; they collect in a list that a test has to look at.
 */
#include "reactive/headless/headless_host.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/log.h"
#include "reactive/async/executor.h"
#include "reactive/loop_check.h"
#include "reactive/page_files.h"
#include "base/unicode.h"

namespace tv::rx::headless {

using base::json::Json;

HeadlessHost::HeadlessHost(base::FakeClock* clock)
    : loop_(clock), runtime_(std::make_unique<Runtime>(*this)) {
  set_off_loop_policy(OffLoopPolicy::Abort);
}

// The runtime goes first, while the DOM and loop it calls back into still exist. Settling
// afterwards drains tasks still queued; they find `runtime_` null, which is why the task posted by
// `answer_measure` tests it.
HeadlessHost::~HeadlessHost() {
  runtime_.reset();
  loop_.settle();
}

void HeadlessHost::apply_patch(std::string batch) {
  auto st = dom_.apply(batch);
  if (!st.ok()) {
    base::diag("headless", "patch fault: {}", st.error().chain());
    faults_.push_back(st.error().chain());
  }
}

// The DOM is replaced before the remount so that the new mount patches land in an empty document.
// Node pointers a test obtained earlier are dangling after this. Recorded scripts, faults and
// rectangles are kept.
void HeadlessHost::reload_page() {
  dom_ = Dom();
  runtime_->remount();
  loop_.settle();
}

void HeadlessHost::run_script(std::string js) {
  scripts_.push_back(js);
  // What refs ask of the page, answered as the page would.
  int id = 0;
  // The scan width of 15 leaves room for the terminating NUL; both scans in this file rely on that
  // pairing.
  char what[16] = {};
  if (std::sscanf(js.c_str(), "__tv.command(%d,\"%15[a-zA-Z]\");", &id, what) == 2) {
    std::string_view w(what);
    if (w == "focus") dom_.focus(dom_.by_id(id));
    // Blur applies only if the named element holds the focus, so a late blur cannot take it from
    // another element.
    if (w == "blur" && dom_.focused() && dom_.focused()->id == id) dom_.focus(nullptr);
    return;
  }
  answer_measure(js);
}

// Recognises the one channel script that asks for a measurement and ignores every other script.
// For example, `evalRun(4, ...)` around `measure(9, ...)` gives eid 4 and id 9, so the rectangle
// set for node 9 is sent to channel 4. If the node is gone or has no rectangle, the answer stays a
// default-constructed Json.
void HeadlessHost::answer_measure(std::string_view js) {
  int eid = 0, id = 0;
  char what[16] = {};
  std::string text(js);
  if (std::sscanf(text.c_str(), "__tv.evalRun(%d,async function(send,recv){\nsend(__tv.measure(%d,\"%15[a-z]\"));",
                  &eid, &id, what) != 3)
    return;
  Json answer;
  auto it = rects_.find(id);
  if (dom_.by_id(id) && it != rects_.end())
    answer = Json::array({it->second[0], it->second[1], it->second[2], it->second[3]});
  // Posted to the loop because the runtime may still be in the middle of the `run_script` call
  // that led here. The value goes before the completion message, the order a real channel script
  // would produce.
  post([this, eid, answer] {
    if (!runtime_) return;
    runtime_->deliver(Json{{"kind", "__eval"}, {"eid", eid}, {"data", answer}}.dump());
    runtime_->deliver(Json{{"kind", "__eval_done"}, {"eid", eid}}.dump());
  });
}

void HeadlessHost::set_rect(DomNode* n, double x, double y, double width, double height) {
  rects_[n->id] = {x, y, width, height};
}

bool HeadlessHost::document_event(std::string_view type, Json data) {
  if (!dom_.document_listeners.count(std::string(type))) return false;
  if (!data.is_object()) data = Json::object();
  post_message(Json{{"kind", "__doc"}, {"type", std::string(type)}, {"data", data}});
  return true;
}

// Only images get a `fid` and have their bytes sent; other types, and images above the limit,
// return a bare or `refused` entry. The pieces are delivered before the entry is returned, so the
// runtime already has the bytes when a test dispatches the event naming that `fid`.
Json HeadlessHost::send_file(std::string_view name, std::string_view type, std::string_view bytes) {
  Json entry = {{"name", std::string(name)}, {"type", std::string(type)}, {"size", bytes.size()}};
  if (type.rfind("image/", 0) != 0) return entry;
  if (bytes.size() > kMaxImageBytes) {
    entry["refused"] = true;
    return entry;
  }
  int fid = next_file_++;
  entry["fid"] = fid;
  // As the page does: pieces of 384 KiB, 512 KiB once in base64.
  constexpr std::size_t kPiece = 384 * 1024;
  // 1,000,000 bytes make three messages, of 393,216, 393,216 and 213,568 bytes. The piece size is
  // a multiple of 3, so base64 padding can appear only in the last one. An empty image sends no
  // piece but still has a `fid`.
  for (std::size_t off = 0; off < bytes.size(); off += kPiece)
    post_message(Json{{"kind", "__file"},
                      {"fid", fid},
                      {"data", base::base64_encode(bytes.substr(off, kPiece))}});
  return entry;
}

void HeadlessHost::mount(El root) {
  runtime_->mount(std::move(root));
  settle();
}

DomNode* HeadlessHost::find(std::string_view selector) {
  if (DomNode* n = query(dom_.root(), selector)) return n;
  return query(dom_.layer(), selector);
}

std::vector<DomNode*> HeadlessHost::find_all(std::string_view selector) {
  auto out = query_all(dom_.root(), selector);
  for (DomNode* n : query_all(dom_.layer(), selector)) out.push_back(n);
  return out;
}

namespace {

// Children are searched before the node itself, so for a div holding just a button "Save" the
// button is returned, although both have that text. Id 0, the root container, is never a match.
// Only the node's text is trimmed, so a search text with outer spaces finds nothing.
DomNode* innermost_with_text(DomNode* n, std::string_view text) {
  for (DomNode* c : n->children) {
    if (c->is_text) continue;
    if (DomNode* deeper = innermost_with_text(c, text)) return deeper;
  }
  if (!n->is_text && n->id != 0 && base::text::trim(text_content(n)) == text) return n;
  return nullptr;
}

}  // namespace

DomNode* HeadlessHost::find_text(std::string_view text) {
  if (DomNode* n = innermost_with_text(dom_.root(), text)) return n;
  return innermost_with_text(dom_.layer(), text);
}

DomNode* HeadlessHost::get(std::string_view selector) {
  DomNode* n = find(selector);
  if (!n) throw std::runtime_error(fmt::format("no element matches {:?} in {}", selector, html()));
  return n;
}

DomNode* HeadlessHost::get_text(std::string_view text) {
  DomNode* n = find_text(text);
  if (!n) throw std::runtime_error(fmt::format("no element has text {:?} in {}", text, html()));
  return n;
}

std::string HeadlessHost::html() {
  return inner_html(dom_.root());
}

std::string HeadlessHost::layer_html() {
  return inner_html(dom_.layer());
}

// The walk only decides whether anything listens; the message names the original target, not the
// node where the listener was found. Throws on a null target. Data that is not an object is
// replaced by an empty one before fields are added.
bool HeadlessHost::dispatch(DomNode* target, std::string_view type, Json data) {
  if (!target) throw std::runtime_error("dispatch to no element");
  std::string t(type);
  bool wanted = false;
  // As the page: along the program's tree (portal content to its owner), and
  // for events that do not bubble, the target alone.
  for (DomNode* n = target; n; n = n->portal_owner ? n->portal_owner : n->parent) {
    if (n->listeners.count(t)) wanted = true;
    if (!event_bubbles(t)) break;
  }
  if (!wanted) return false;
  if (!data.is_object()) data = Json::object();
  if (!target->is_text &&
      (target->tag == "input" || target->tag == "textarea" || target->tag == "select")) {
    const std::string* input_type = target->attr("type");
    // A checkbox or radio always reports its own state, overwriting what the caller passed. For
    // other controls a `value` given by the caller wins over the node's.
    if (input_type && (*input_type == "checkbox" || *input_type == "radio")) {
      data["checked"] = target->checked;
      data["value"] = target->checked ? "true" : "false";
    } else if (!data.contains("value")) {
      data["value"] = target->value;
    }
  }
  Json msg = {{"kind", "__ev"}, {"id", target->id}, {"type", t}, {"data", data}};
  runtime_->deliver(msg.dump());
  settle();
  return true;
}

// The checkbox flips before either event, so both "click" and "change" carry the new state. The
// two are dispatched regardless of each other's result. A null target gets as far as `dispatch`,
// which throws.
bool HeadlessHost::click(DomNode* target) {
  const std::string* input_type = target ? target->attr("type") : nullptr;
  if (input_type && *input_type == "checkbox") target->checked = !target->checked;
  bool a = dispatch(target, "click", Json{{"x", 0}, {"y", 0}, {"button", 0}});
  bool b = input_type && *input_type == "checkbox" ? dispatch(target, "change") : false;
  return a || b;
}

bool HeadlessHost::input(DomNode* target, std::string_view value) {
  target->value = std::string(value);
  // The caret counts characters, not bytes, matching the decoded text that `type` indexes.
  target->sel_start = target->sel_end = static_cast<int>(base::text::count_chars(value));
  return dispatch(target, "input");
}

// Replaces the selection, or inserts when it is empty. With "hello", selection 1 to 3 and text
// "XY", the value becomes "hXYlo" and the caret lands at 3. Both ends are clamped to the length,
// since the value may have become shorter than the stored selection.
bool HeadlessHost::type(DomNode* target, std::string_view text) {
  std::u32string v = base::text::decode(target->value);
  std::u32string ins = base::text::decode(text);
  std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(target->sel_start), v.size());
  std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(target->sel_end), v.size());
  v.replace(at, end - at, ins);
  target->value = base::text::encode(v);
  target->sel_start = target->sel_end = static_cast<int>(at + ins.size());
  return dispatch(target, "input");
}

bool HeadlessHost::key(DomNode* target, std::string_view key, bool shift, bool ctrl) {
  return dispatch(target, "keydown",
                  Json{{"key", std::string(key)},
                       {"shift", shift},
                       {"ctrl", ctrl},
                       {"meta", false},
                       {"alt", false}});
}

// Measurement requests made by refs start with the same prefix, so their ids are listed too.
std::vector<int> HeadlessHost::eval_ids() const {
  std::vector<int> out;
  for (const auto& s : scripts_) {
    int id = 0;
    if (s.rfind("__tv.evalRun(", 0) == 0 && std::sscanf(s.c_str(), "__tv.evalRun(%d,", &id) == 1)
      out.push_back(id);
  }
  return out;
}

// Strips the wrapper to leave the script body; the closing four characters are cut by length, not
// compared. An unknown id gives an empty string.
std::string HeadlessHost::eval_source(int eval_id) const {
  std::string prefix = fmt::format("__tv.evalRun({},async function(send,recv){{\n", eval_id);
  for (const auto& s : scripts_) {
    if (s.rfind(prefix, 0) == 0) {
      std::string body = s.substr(prefix.size());
      const std::string tail = "\n});";
      if (body.size() >= tail.size()) body.resize(body.size() - tail.size());
      return body;
    }
  }
  return {};
}

// Takes the argument out of each matching call: `__tv.evalIn(7,{"a":1});` yields `{"a":1}` for id
// 7. Arguments that do not parse are left out.
std::vector<Json> HeadlessHost::sent_to_eval(int eval_id) const {
  std::vector<Json> out;
  std::string prefix = fmt::format("__tv.evalIn({},", eval_id);
  for (const auto& s : scripts_) {
    if (s.rfind(prefix, 0) != 0) continue;
    std::string body = s.substr(prefix.size());
    if (body.size() >= 2) body.resize(body.size() - 2);  // ");"
    auto v = base::json::parse(body);
    if (v.ok()) out.push_back(*v);
  }
  return out;
}

void HeadlessHost::eval_send(int eval_id, const Json& v) {
  post_message(Json{{"kind", "__eval"}, {"eid", eval_id}, {"data", v}});
}

void HeadlessHost::eval_finish(int eval_id) {
  post_message(Json{{"kind", "__eval_done"}, {"eid", eval_id}});
}

// Serialises first because the runtime takes text, as it would from a page, then settles so the
// effects are visible on return.
void HeadlessHost::post_message(const Json& msg) {
  runtime_->deliver(msg.dump());
  settle();
}

}  // namespace tv::rx::headless
