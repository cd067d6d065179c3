/*
 * Sends the open video's transcript and the player switches to the controller script. An effect
 * starts one polling task per opened video; the task compares the file's modification time with
 * the versions it last read and last sent, and ends itself when another video is open or the tick
 * limit is reached. The two switches have effects of their own, which read the controller cell as
 * well as the switch.
 */
#include "ui/transcript/transcript_feed.h"

#include <sys/stat.h>

#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/transcript_file.h"
#include "reactive/async/sleep.h"
#include "ui/transcript/repeated_word_triples.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// Nanoseconds are compared too, so two writes within one second can still be told apart.
struct ModTime {
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  bool operator==(const ModTime&) const = default;
};

std::optional<ModTime> modification_time(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return ModTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// A name that is empty or not valid UTF-8 is logged as "?".
std::string label_of(const fs::path& video) {
  const std::string name = video.filename().string();
  return !name.empty() && base::text::is_valid_utf8(name) ? name : "?";
}

}  // namespace

// The path and cells are taken by value because the coroutine goes on after the caller's arguments
// are gone.
rx::Task<void> run_transcript_feed(fs::path video, OpenVideoCell open_video,
                                   ControllerCell controller) {
  const fs::path path = transcript_json_path(video);
  const std::string label = label_of(video);
  base::diag("subs", "poll start video={} path={}", label, path.string());
  std::optional<ModTime> last_sent;
  // The version whose lines were written: a file that stays as it is, or a
  // controller that stays down, is told once, not on every tick.
  std::optional<ModTime> last_read;
  bool waiting_for_controller = false;
  bool sent_ok = false;
  for (std::uint32_t tick = 0;; ++tick) {
    // 1800 ticks of 2000 ms make 3,600,000 ms, one hour of sleeping.
    if (tick >= kFeedTickLimit) {
      base::diag("subs", "poll exit video={} (1-hour timeout, sent_ok={})", label, sent_ok);
      co_return;
    }
    if (const auto& open = open_video.peek(); !open || *open != video) {
      base::diag("subs", "poll exit video={} tick={} (switched away, sent_ok={})", label, tick,
                 sent_ok);
      co_return;
    }
    // Taken before the read: a file rewritten in between then has a newer time than the one
    // recorded, and the next tick reads it again.
    const auto mtime = modification_time(path);
    const std::optional<rx::EvalHandle> channel = controller.peek();
    // A version is read when it is new, or when it is still unsent and the channel is up. Without
    // a controller a new file is thus read and checked for repeats once, then left alone; once the
    // channel appears it is read again and sent, without repeating the diagnostic.
    if (!mtime) {
      if (tick == 0) base::diag("subs", "tick={} video={}: transcript file missing", tick, label);
    } else if (const bool fresh = !(last_read && *last_read == *mtime);
               !(last_sent && *last_sent == *mtime) && (fresh || channel)) {
      // Recorded before the read, so a failure is logged once per version, though with a channel
      // up the read is still tried on every tick.
      last_read = mtime;
      auto bytes = base::read_file(path);
      if (!bytes) {
        if (fresh) base::diag("subs", "tick={} video={}: read failed: {}", tick, label, bytes.error().chain());
      } else if (auto doc = base::json::parse(*bytes); !doc) {
        if (fresh)
          base::diag("subs", "tick={} video={}: JSON parse failed: {}", tick, label, doc.error().chain());
      } else {
        // Counted before the document is moved into the message. Valid JSON that is no object, or
        // has no "words" array, is still sent and counts 0 words.
        std::size_t n = 0;
        if (doc->is_object()) {
          if (auto words = doc->find("words"); words != doc->end() && words->is_array()) {
            n = words->size();
            if (fresh) log_repeated_word_triples(*words);
          }
        }
        if (!channel) {
          // Said once per wait, even if the file changes meanwhile; a successful send resets it.
          if (!waiting_for_controller)
            base::diag("subs", "tick={} video={}: controller not up yet ({} words ready); sent once it is",
                       tick, label, n);
          waiting_for_controller = true;
        } else {
          channel->send(Json{{"cmd", "transcript"}, {"data", std::move(*doc)}});
          last_sent = mtime;
          sent_ok = true;
          waiting_for_controller = false;
          base::diag("subs", "tick={} video={}: sent transcript ({} words)", tick, label, n);
        }
      }
    }
    co_await rx::sleep_ms(kFeedPollMs);
  }
}

void send_orientation_mode(const std::optional<rx::EvalHandle>& controller, bool vertical) {
  if (!controller) return;
  controller->send(Json{{"cmd", "mode"}, {"v", vertical ? "vertical" : "horizontal"}});
}

void send_subtitles_toggle(const std::optional<rx::EvalHandle>& controller, bool on) {
  if (controller) {
    controller->send(Json{{"cmd", "subtitles"}, {"on", on}});
    base::diag("subs", "toggle on={}: sent", on);
  } else {
    base::diag("subs", "toggle on={}: controller not up yet (will retry on controller-ready)", on);
  }
}

void use_transcript_feed(rx::Cx& cx, OpenVideoCell open_video, ControllerCell controller,
                         rx::Signal<std::uint8_t> player_orientation,
                         rx::Signal<bool> subtitles_visible) {
  rx::TaskScope& scope = cx.scope();
  cx.effect([&scope, open_video, controller] {
    // The previous video's task is not stopped here: it finds the changed path at its next tick,
    // after up to two seconds.
    if (const auto& open = open_video.read())
      scope.spawn(run_transcript_feed(*open, open_video, controller));
  });
  // Reading the controller here as well makes the current value go out again when the controller
  // comes up, so a switch changed before that is not lost. Orientation 1 is vertical, any other
  // value horizontal.
  cx.effect([controller, player_orientation] {
    send_orientation_mode(controller.read(), player_orientation.read() == 1);
  });
  cx.effect([controller, subtitles_visible] {
    send_subtitles_toggle(controller.read(), subtitles_visible.read());
  });
}

}  // namespace tv
