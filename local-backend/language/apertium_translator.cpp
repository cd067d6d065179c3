/*
 * Translates text by feeding it to long-lived chains of Apertium programs, one chain per
 * direction. translate detects the source language, picks a direction and calls run, which queues
 * the request in that direction's Slot; one waiting caller takes the whole queue and has
 * send_batch pass it through ApertiumPipeline::ask, starting the pipeline if there is none. mu_
 * guards the cached directions and the slot map, each Slot's mu guards its queue and busy flag,
 * and busy reserves the pipeline, which is used with no lock held.
 */
#include "language/apertium_translator.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "base/unicode.h"
#include "language/apertium_stream.h"
#include "language/language_detect.h"
#include "language/language_names.h"
#include "language/text_units.h"

namespace localbackend::language {
namespace {

// Debian's place for the pairs, which the engine's own script defaults to.
std::string default_data_dir() {
  if (const char* env = std::getenv("APERTIUM_DATADIR"); env && *env) return env;
  return "/usr/share/apertium";
}

bool make_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

base::Result<std::unique_ptr<ApertiumPipeline>> ApertiumPipeline::start(
    const std::vector<std::vector<std::string>>& stages) {
  if (stages.empty()) return base::Error("the translation pipeline has no programs");
  std::unique_ptr<ApertiumPipeline> p(new ApertiumPipeline);
  base::UniqueFd previous;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    base::Subprocess::Options opts;
    opts.argv = stages[i];
    opts.pipe_stdin = i == 0;
    // Lends the previous stage's output to this child as its input, so text passes from program to
    // program without coming through here; `previous` must stay open until the child has started.
    opts.stdin_fd = previous.get();
    auto child = base::Subprocess::start(std::move(opts));
    if (!child) return child.error();
    if (i == 0) p->in_ = child->take_stdin();
    previous = child->take_stdout();
    p->stages_.push_back(*std::move(child));
  }
  p->out_ = std::move(previous);
  // ask writes and reads from one thread. A blocking write of a large batch could wait on stages
  // that are themselves stuck until their output is read.
  if (!make_nonblocking(p->in_.get()) || !make_nonblocking(p->out_.get()))
    return base::Error::from_errno("set up the translation pipeline", errno);
  return p;
}

base::Result<std::vector<std::string>> ApertiumPipeline::ask(
    const std::vector<std::string>& chunks, std::chrono::milliseconds limit) {
  std::string input;
  for (const auto& c : chunks) {
    input += c;
    // The NUL is what pairs replies with chunks, so a chunk must not hold one itself; to_stream
    // drops them.
    input += '\0';
  }
  std::string_view unsent = input;
  std::vector<std::string> replies;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (auto nul = rest_.find('\0'); nul != std::string::npos && replies.size() < chunks.size();
         nul = rest_.find('\0')) {
      replies.push_back(rest_.substr(0, nul));
      rest_.erase(0, nul + 1);
    }
    if (replies.size() == chunks.size()) return replies;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The limit covers the whole call, not each chunk.
    if (left.count() <= 0) return base::Error("the offline translator took too long");
    pollfd fds[2] = {{out_.get(), POLLIN, 0}, {in_.get(), POLLOUT, 0}};
    // Once all input is sent only the output is polled: an idle input pipe is writable at once,
    // and the loop would spin.
    const int n = ::poll(fds, unsent.empty() ? 1 : 2, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) return base::Error::from_errno("wait for the translator", errno);
    // A timeout or an interrupting signal goes back to the top, where the deadline decides.
    if (n <= 0) continue;
    if (!unsent.empty() && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = ::write(in_.get(), unsent.data(), unsent.size());
      if (w > 0) {
        unsent.remove_prefix(static_cast<std::size_t>(w));
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        return base::Error::from_errno("write to the translator", errno);
      }
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      char buf[65536];
      const ssize_t r = ::read(out_.get(), buf, sizeof buf);
      if (r == 0) return base::Error("the offline translator stopped");
      if (r > 0) {
        rest_.append(buf, static_cast<std::size_t>(r));
      } else if (errno != EAGAIN && errno != EINTR) {
        return base::Error::from_errno("read from the translator", errno);
      }
    }
  }
}

ApertiumTranslator::ApertiumTranslator() : ApertiumTranslator(Options{}) {}

ApertiumTranslator::ApertiumTranslator(Options options) : options_(std::move(options)) {
  if (options_.data_dir.empty()) options_.data_dir = default_data_dir();
}

const std::vector<std::string>& ApertiumTranslator::directions() {
  std::lock_guard lk(mu_);
  // A failed listing is kept as an empty one, so this object does not try again. Once set the list
  // never changes, which keeps the returned reference valid after the lock is released.
  if (!directions_) {
    base::RunOptions run;
    run.argv = {options_.program, "-d", options_.data_dir, "-l"};
    run.timeout = options_.limit;
    auto listed = base::run(run);
    directions_ = listed && listed->success() ? parse_directions(listed->out)
                                              : std::vector<std::string>{};
  }
  return *directions_;
}

std::vector<std::pair<std::string, std::string>> ApertiumTranslator::language_pairs() {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string_view d : directions()) {
    d = d.substr(0, d.find('_'));  // a variant ("cat-spa_valencia") names the same two languages
    const auto dash = d.find('-');
    if (dash == std::string_view::npos) continue;
    const LanguageName* from = language_by_code(d.substr(0, dash));
    const LanguageName* to = language_by_code(d.substr(dash + 1));
    if (!from || !to) continue;
    std::pair<std::string, std::string> pair{from->two, to->two};
    // A direction and its variant reduce to the same pair, as "eng-cat" and "eng-cat_valencia" do.
    if (std::find(out.begin(), out.end(), pair) == out.end()) out.push_back(std::move(pair));
  }
  return out;
}

base::Result<std::vector<std::vector<std::string>>> ApertiumTranslator::stages_of(
    const std::string& direction) {
  base::RunOptions run;
  run.argv = {options_.mode_printer, "-z", options_.data_dir + "/modes/" + direction + ".mode"};
  run.timeout = options_.limit;
  auto printed = base::run(run);
  if (!printed) return printed.error();
  if (!printed->success())
    return base::Error(fmt::format("read the {} translation mode: {}", direction,
                                   printed->status_text()));
  auto stages = parse_pipeline(printed->out);
  if (stages.empty())
    return base::Error(fmt::format("the {} translation mode is not a plain pipeline", direction));
  return stages;
}

void ApertiumTranslator::send_batch(Slot& slot, const std::string& direction,
                                    const std::vector<Pending*>& batch) {
  // Each request must leave this method with a reply, value or error, because run reads its own
  // without a further check.
  auto fail_all = [&](const base::Error& e) {
    for (Pending* p : batch) p->reply = e;
  };
  if (!slot.pipeline) {
    auto stages = stages_of(direction);
    if (!stages) return fail_all(stages.error());
    auto started = ApertiumPipeline::start(*stages);
    if (!started) return fail_all(started.error().wrap("start the offline translator"));
    slot.pipeline = *std::move(started);
  }
  std::vector<std::string> chunks;
  for (const Pending* p : batch) chunks.push_back(p->chunk);
  auto replies = slot.pipeline->ask(chunks, options_.limit);
  if (!replies) {
    // Late output of the failed batch could otherwise be taken for replies to the next one.
    slot.pipeline.reset();  // the next batch starts a fresh one
    return fail_all(replies.error());
  }
  for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->reply = from_stream((*replies)[i]);
}

base::Result<std::string> ApertiumTranslator::run(const std::string& direction,
                                                  std::string_view text) {
  Slot* slot = nullptr;
  {
    std::lock_guard lk(mu_);
    auto& s = slots_[direction];
    if (!s) s = std::make_unique<Slot>();
    slot = s.get();
  }
  // Lives on this stack while the slot holds a pointer to it; run returns only once the reply is
  // set, after the pointer has left the queue.
  Pending me{to_stream(text), std::nullopt};
  std::unique_lock lk(slot->mu);
  slot->waiting.push_back(&me);
  // Goes on with a reply, or with the pipeline free and this request still queued. If B and C
  // queue while A sends, both wake when A ends; the first to get the lock, say B, takes both, and
  // C sleeps until B's batch has answered it.
  slot->done.wait(lk, [&] { return me.reply.has_value() || !slot->busy; });
  if (!me.reply) {
    // Nobody is sending: this request sends what has gathered, itself too.
    std::vector<Pending*> batch = std::move(slot->waiting);
    // A moved-from vector has no promised contents, so it is emptied explicitly before others
    // queue in it.
    slot->waiting.clear();
    slot->busy = true;
    // Sending without the lock lets new requests queue up for the next batch.
    lk.unlock();
    send_batch(*slot, direction, batch);
    lk.lock();
    slot->busy = false;
    slot->done.notify_all();
  }
  return *std::move(me.reply);
}

base::Result<std::string> ApertiumTranslator::translate(std::string_view text,
                                                        std::string_view target_name) {
  const std::string trimmed(base::text::trim(text));
  // Nothing to translate (a note sign, a dash): it stays as it is.
  if (tokenize(trimmed).empty()) return trimmed;
  const LanguageName* from = language_by_code(detect_language(trimmed));
  const LanguageName* to = language_by_english_name(base::text::trim(target_name));
  // Compares pointers, so both lookups must return the same table entry for one language.
  if (from && to && from == to) return trimmed;
  std::optional<std::string> direction;
  if (from && to) direction = direction_between(directions(), *from, *to);
  if (!direction)
    return base::Error(fmt::format(
        "No offline translation from {} to {} here; name a model server to translate it.",
        from ? from->english : "this language", to ? to->english : base::text::trim(target_name)));
  auto translated = run(*direction, trimmed);
  if (!translated) return translated.error();
  if (translated->empty())
    return base::Error("the offline translator gave nothing back for: " + trimmed);
  return translated;
}

ApertiumTranslator& apertium_translator() {
  // Created once, on the first call, even when several threads arrive together; sharing it is what
  // lets their requests meet in one batch.
  static ApertiumTranslator instance;
  return instance;
}

}  // namespace localbackend::language
