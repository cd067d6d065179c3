/*
 * Downloads a YouTube video as two separate streams whose addresses come from the backend, then
 * muxes them into one file with ffmpeg. Each stream is a StreamDownload that runs its curl
 * children on threads, in up to four byte ranges when the size is known. The calling thread polls
 * both for progress and cancellation. Once all pieces have ended, they are checked, joined per
 * stream and muxed without re-encoding. A stream object must be started before it is polled, and
 * its result read only after running() turns false.
 */
#include "media/import/extraction.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/curl_command.h"
#include "app/backend/device_identity.h"
#include "app/session.h"
#include "app/tools.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Downloads never leave the web: no file://, no other scheme, not even
// through a redirect.
const std::vector<std::string> kWebOnly = {"--proto", "=http,https", "--proto-redir", "=http,https"};

// Sizes come from the service's answer, so a sum that would wrap is held at the maximum instead of
// turning into a small total.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// A piece that curl has not created yet counts as 0 rather than as an error.
std::uint64_t size_or_zero(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

std::string trimmed_text(std::string_view bytes) {
  const std::string text = base::text::lossy_utf8(bytes);
  return std::string(base::text::trim(text));
}

// One stream: its curl children, each on a thread of its own running the
// project's process runner, all killed and reaped together when the stream
// is given up.
class StreamDownload {
 public:
  // Held by unique_ptr because the worker thread keeps a raw pointer to it, which must stay valid
  // while the vector grows. `ok` is a plain bool: it is written before `done` and may be read once
  // `done` is seen true.
  struct Piece {
    fs::path file;
    std::optional<std::uint64_t> expected;  // a range's length
    std::vector<std::string> argv;
    std::string config;
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread thread;
  };

  // Only prepares the commands; nothing runs until start(). With a known size each range gets its
  // own part file and expected length. Without one, or with 0, a single request writes straight to
  // the target and there is no length to check.
  StreamDownload(std::string url, std::optional<std::uint64_t> size, const fs::path& target) {
    if (size && *size > 0) {
      const auto chunks = stream_chunks(*size);
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        auto [first, last] = chunks[i];
        const fs::path file = chunk_file(target, i);
        // Both ends of a range are inclusive, hence the + 1: bytes 3 to 5 are three bytes.
        add(file, last - first + 1,
            {"-fsS", "--retry", "3", "--retry-delay", "1", "-r", fmt::format("{}-{}", first, last),
             "-o", file.string()},
            url);
      }
    } else {
      add(target, std::nullopt,
          {"-fsSL", "--retry", "3", "--retry-delay", "1", "-o", target.string()}, url);
    }
  }
  StreamDownload(const StreamDownload&) = delete;
  StreamDownload& operator=(const StreamDownload&) = delete;
  // The threads use this object and its pieces, so they must be joined before any member goes
  // away. The flag is raised first, or the joins would wait for the downloads to finish. A stream
  // that was never started has no joinable threads.
  ~StreamDownload() {
    cancel_.store(true);
    for (auto& p : pieces_) {
      if (p->thread.joinable()) p->thread.join();
    }
  }

  // Call it once: assigning over a thread that is still joinable terminates the program.
  base::Status start() {
    if (!request_ok_) return base::Error("stream URL is not usable");
    for (auto& p : pieces_) {
      Piece* piece = p.get();
      piece->thread = std::thread([this, piece] {
        base::RunOptions opts;
        opts.argv = piece->argv;
        opts.stdin_data = piece->config;
        opts.cancel = &cancel_;
        auto run = base::run(opts);
        piece->ok = run.ok() && run->success();
        // Stored last, because it tells the polling thread that `ok` has its final value.
        piece->done.store(true);
      });
    }
    return base::ok_status();
  }

  // Also true before start(), since no piece is done then.
  bool running() const {
    for (const auto& p : pieces_) {
      if (!p->done.load()) return true;
    }
    return false;
  }

  // Every piece ended well and holds exactly its range: a server that
  // ignores Range sends the whole stream for every chunk, which joined would
  // make a corrupt video.
  bool succeeded() const {
    for (const auto& p : pieces_) {
      if (!p->ok) return false;
      if (p->expected && size_or_zero(p->file) != *p->expected) return false;
    }
    return true;
  }

  // Meant to be called while curl is still writing, so it is a snapshot for the progress display
  // and not a test of completeness.
  std::uint64_t bytes_on_disk() const {
    std::uint64_t n = 0;
    for (const auto& p : pieces_) n = saturating_add(n, size_or_zero(p->file));
    return n;
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& p : pieces_) out.push_back(p->file);
    return out;
  }

  void cancel() { cancel_.store(true); }

 private:
  // A command that cannot be built adds no piece but clears request_ok_, which makes start()
  // refuse the whole stream. Without that flag, a stream lacking one range, or with no pieces at
  // all, would pass for a finished one.
  void add(const fs::path& file, std::optional<std::uint64_t> expected,
           std::vector<std::string> options, const std::string& url) {
    options.insert(options.end(), kWebOnly.begin(), kWebOnly.end());
    CurlRequest request;
    request.options = std::move(options);
    request.url = url;
    auto command = build_curl_command(request);
    if (!command.ok()) {
      request_ok_ = false;
      return;
    }
    auto piece = std::make_unique<Piece>();
    piece->file = file;
    piece->expected = expected;
    piece->argv = std::move(command->argv);
    piece->config = std::move(command->config);
    pieces_.push_back(std::move(piece));
  }

  std::vector<std::unique_ptr<Piece>> pieces_;
  std::atomic<bool> cancel_{false};
  bool request_ok_ = true;
};

// Posts the link as JSON and reads back the two stream addresses. The bearer header is sent only
// when a session is stored; the device headers go along either way. The wait is limited to two
// minutes, and raising `cancel` is passed on to the process runner.
base::Result<YtExtract> ask_extraction_service(std::string_view link,
                                               const std::atomic<bool>* cancel) {
  std::vector<std::string> headers;
  if (auto session = load_session()) headers.push_back("Authorization: Bearer " + session->device_token);
  headers.push_back("X-Device-UUID: " + read_hardware_uuid().value_or(std::string()));
  headers.push_back("X-Computer-Name: " + read_computer_name());
  headers.push_back("Content-Type: application/json");
  base::json::Writer body(base::json::Style::Compact);
  body.begin_object().key("url").value(link).end_object();
  // Plain --location: a redirect to another host must not receive the token.
  std::vector<std::string> options = {"-fsS", "--location", "-X", "POST"};
  options.insert(options.end(), kWebOnly.begin(), kWebOnly.end());
  CurlRequest request;
  request.options = std::move(options);
  request.headers = std::move(headers);
  request.body = body.take();
  request.url = backend_endpoint("/api/youtube/extract");
  auto command = build_curl_command(request);
  if (!command.ok()) return command.error().wrap("curl /api/youtube/extract");
  base::RunOptions opts;
  opts.argv = command->argv;
  opts.stdin_data = command->config;
  opts.timeout = std::chrono::minutes(2);
  opts.cancel = cancel;
  auto run = base::run(opts);
  if (!run.ok()) return run.error().wrap("curl /api/youtube/extract");
  if (!run->success()) {
    // curl's own message and whatever body arrived are both kept, each cut to 1000 characters so
    // that a long error page cannot flood the log.
    return base::make_error("extract route failed: {} | body: {}",
                            base::text::take_chars(trimmed_text(run->err), 1000),
                            base::text::take_chars(trimmed_text(run->out), 1000));
  }
  auto parsed = base::json::read_record<YtExtract>(run->out);
  if (!parsed.ok()) {
    return parsed.error().wrap(fmt::format("parse extract response: {}",
                                           base::text::take_chars(trimmed_text(run->out), 1000)));
  }
  return parsed;
}

}  // namespace

// The addresses are required, the sizes optional: without its size a stream is fetched in one
// request, and the total stays unknown.
void read_json(const base::json::Obj& o, YtExtract& e) {
  o.req("video_url", e.video_url);
  o.opt("video_bytes", e.video_bytes);
  o.req("audio_url", e.audio_url);
  o.opt("audio_bytes", e.audio_bytes);
}

bool is_youtube_link(std::string_view link) {
  std::string lower(link);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("youtube.com/") != std::string::npos ||
         lower.find("youtu.be/") != std::string::npos;
}

// Splits the size into at most four inclusive ranges that cover it without gaps or overlap. The
// chunk length is rounded up: size 10 gives chunks of 3, so 0-2, 3-5, 6-8 and 9-9.
std::vector<std::pair<std::uint64_t, std::uint64_t>> stream_chunks(std::uint64_t size) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (size == 0) return out;
  const std::uint64_t chunk = size / 4 + (size % 4 != 0 ? 1 : 0);
  for (std::uint64_t i = 0; i < 4; ++i) {
    // Rounding up can use up a small size early: size 5 has chunks of 2 and ends after 0-1, 2-3
    // and 4-4. A fourth range would start at 6, past the end.
    if (chunk > 0 && i > (size - 1) / chunk) break;
    const std::uint64_t first = i * chunk;
    const std::uint64_t last = std::min(size - 1, first + (chunk - 1));
    out.emplace_back(first, last);
  }
  return out;
}

// Parts lie beside the target and keep its full name, so the video and audio parts of one download
// do not collide: "a.mp4" with index 2 gives "a.mp4.part2".
fs::path chunk_file(const fs::path& target, std::size_t index) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.has_filename() ? target.filename().string() : std::string("dl");
  return folder / fmt::format("{}.part{}", name, index);
}

// Joins the parts in the order given, which must be the order of their ranges. The parts are
// removed only after the target has been flushed without error.
base::Status concat_part_files(const std::vector<fs::path>& parts, const fs::path& target) {
  // A stream fetched in one request is already in place, and opening the target with trunc would
  // empty it.
  if (parts.size() == 1 && parts.front() == target) return base::ok_status();
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return base::Error::from_errno("create " + target.string(), errno);
  std::vector<char> buf(64 * 1024);
  for (const auto& part : parts) {
    std::ifstream in(part, std::ios::binary);
    if (!in) return base::Error::from_errno("open " + part.string(), errno);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      // The last read usually comes up short and sets the fail bit along with eof, yet still
      // delivers bytes. So gcount decides what is written, and only bad() below counts as a read
      // error.
      if (in.gcount() > 0) out.write(buf.data(), in.gcount());
      if (!out) return base::Error::from_errno("write " + target.string(), errno);
    }
    if (in.bad()) return base::Error::from_errno("read " + part.string(), errno);
  }
  // Buffered bytes may fail to reach the disk only now, so the state is tested again before the
  // parts are deleted.
  out.flush();
  if (!out) return base::Error::from_errno("write " + target.string(), errno);
  for (const auto& part : parts) {
    std::error_code ec;
    fs::remove(part, ec);
  }
  return base::ok_status();
}

// One size alone gives no total, as measuring the bytes of both streams against it would overstate
// the progress.
std::optional<std::uint64_t> extract_total_bytes(const YtExtract& e) {
  if (!e.video_bytes || !e.audio_bytes) return std::nullopt;
  return saturating_add(*e.video_bytes, *e.audio_bytes);
}

// Returns the service's answer so that the caller can report the total size. The two stream files
// sit beside the video under the stem: "clip" gives "clip__video.mp4" and "clip__audio.m4a".
base::Result<YtExtract> download_via_extraction(const fs::path& video, const fs::path& folder,
                                     std::string_view stem, std::string_view link,
                                     DownloadReporter& reporter, std::chrono::milliseconds poll,
                                     const std::atomic<bool>* cancel) {
  auto extract = ask_extraction_service(link, cancel);
  if (!extract.ok()) return extract.error();

  const fs::path video_stream = folder / (std::string(stem) + "__video.mp4");
  const fs::path audio_stream = folder / (std::string(stem) + "__audio.m4a");
  StreamDownload video_dl(extract->video_url, extract->video_bytes, video_stream);
  StreamDownload audio_dl(extract->audio_url, extract->audio_bytes, audio_stream);
  // A failed start stops the other stream too: the destructors kill and reap
  // every child before this returns.
  if (auto started = video_dl.start(); !started) return started.error();
  if (auto started = audio_dl.start(); !started) return started.error();

  const std::optional<std::uint64_t> expected = extract_total_bytes(*extract);
  for (;;) {
    const std::uint64_t on_disk = saturating_add(video_dl.bytes_on_disk(), audio_dl.bytes_on_disk());
    // Held at 0.99 because joining and muxing are still to come when the last byte arrives. An
    // unknown total reports 0.0 along with the bytes so far.
    const double fraction =
        expected && *expected > 0
            ? std::min(static_cast<double>(on_disk) / static_cast<double>(*expected), 0.99)
            : 0.0;
    reporter.report(fraction, on_disk, expected);
    // Tested before the cancel flag, so streams that have both ended go on to the checks; a late
    // cancel is then left to the mux, which is given the same flag.
    if (!video_dl.running() && !audio_dl.running()) break;
    // The destructors kill and reap the curl children on the way out.
    if (cancel && cancel->load()) return base::Error("download cancelled");
    // A cancel raised during this pause is noticed only after it, so the poll interval bounds the
    // delay.
    std::this_thread::sleep_for(poll);
  }
  if (!video_dl.succeeded()) return base::Error("video stream curl failed (one or more chunks)");
  if (!audio_dl.succeeded()) return base::Error("audio stream curl failed (one or more chunks)");
  for (auto* dl : {&video_dl, &audio_dl}) {
    // The target must be the path the stream was built with, or concat_part_files would not
    // recognise a single-request download as already in place.
    const fs::path& target = dl == &video_dl ? video_stream : audio_stream;
    if (auto joined = concat_part_files(dl->files(), target); !joined) return joined.error();
  }

  base::RunOptions mux_opts;
  // Both codecs are copied, so the mux does not re-encode. The maps take the first video track of
  // the first input and the first audio track of the second, whatever else they hold. faststart
  // moves the index to the front so that playback can begin before the whole file is read.
  mux_opts.argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string(), "-hide_banner",
                                 "-loglevel", "error", "-y", "-i", video_stream.string(), "-i",
                                 audio_stream.string(), "-c:v", "copy", "-c:a", "copy", "-map",
                                 "0:v:0", "-map", "1:a:0", "-movflags", "+faststart",
                                 video.string()};
  mux_opts.cancel = cancel;
  auto mux = base::run(mux_opts);
  if (!mux.ok()) return mux.error().wrap("ffmpeg mux");
  if (!mux->success()) return base::Error("ffmpeg mux failed");
  std::error_code ec;
  // The joined streams are the mux's input, so they go only after it has succeeded. A failed
  // removal is ignored, since the video itself is complete.
  fs::remove(video_stream, ec);
  fs::remove(audio_stream, ec);
  return extract;
}

}  // namespace tv
