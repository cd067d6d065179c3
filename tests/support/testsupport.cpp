/*
 * Gives tests a private environment and media to work on: temporary folders, a substituted HOME
 * and PATH, scripted programs that record their calls, captured diagnostics, and clips made by
 * ffmpeg. A scripted program leaves its arguments in a hidden folder beside it, and a later query
 * reads that folder back. Media go through a cache keyed by their recipe, and are generated only
 * on a miss. HOME, PATH, the diagnostic sink and the file size limit belong to the whole process,
 * so nested fixtures must end in the reverse of the order they began.
 */
#include "support/testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include "base/process.h"
#include "support/media_cache.h"

namespace testsupport {
namespace {

// mkdtemp replaces the X's in place, so the pattern must be a writable string and holds the final
// name afterwards. An unset or empty TMPDIR means /tmp. On failure the test is marked failed and
// the path returned is empty, which remove_tree ignores.
fs::path make_temp_dir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return {};
  }
  return fs::path(pattern);
}

void remove_tree(const fs::path& dir) {
  if (dir.empty()) return;
  // The error_code overload keeps a failed removal from throwing out of the destructors that call
  // this.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// No value means the variable was unset before, which a program can tell from one set to an empty
// string, so it is removed again.
void restore_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Text safe inside single quotes of a /bin/sh script.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the string, adds an escaped
      // quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The fake-tool folders alive now: media helpers must reach the real ffmpeg
// even while a test has put a fake one first on PATH.
std::mutex& fake_dirs_mutex() {
  static std::mutex mu;
  return mu;
}
std::set<std::string>& fake_dirs() {
  static std::set<std::string> dirs;
  return dirs;
}

// Walks PATH from left to right, passing over registered fake folders and empty entries. With PATH
// set to a live fake folder followed by /usr/bin, a search for ffmpeg skips the first and tries
// /usr/bin/ffmpeg. Folders are compared as plain text, so they must be registered exactly as they
// are spelled in PATH.
std::optional<std::string> find_real_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return base::find_program(name);
  std::lock_guard lk(fake_dirs_mutex());
  std::string search(path);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = search.find(':', start);
    std::string dir = search.substr(start, end == std::string::npos ? end : end - start);
    if (!dir.empty() && fake_dirs().count(dir) == 0) {
      std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

// The fakes are plain scripts; they name their helpers by absolute path so a
// test that narrows PATH still gets its calls recorded.
std::string system_tool(const std::string& name) {
  if (auto p = find_real_program(name)) return *p;
  return "/bin/" + name;
}

// Written with O_CLOEXEC: a write descriptor to a script leaking into a child
// started meanwhile by another thread would make executing it fail (ETXTBSY).
bool write_file(const fs::path& p, std::string_view bytes, mode_t mode) {
  // The mode counts only when the file is created, and the umask can narrow it; an existing file
  // keeps its own.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = true;
  while (!bytes.empty()) {
    // write may take fewer bytes than it was given, so the loop drops what was taken and offers
    // the rest again.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // close stands first so that the descriptor is released even after a failed write; a close error
  // also counts as failure.
  return ::close(fd) == 0 && ok;
}

// Gives no value only when the file cannot be opened. An empty file gives an empty string, and
// calls() relies on that difference to tell an empty argument from the end of the list.
std::optional<std::string> read_file_bytes(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

fs::path state_dir(const fs::path& tools_dir, const std::string& name) {
  return tools_dir / ("." + name + ".fake");
}

// The common start of every fake: claim the next call number (mkdir is
// atomic, so fakes running at once get distinct numbers) and record argv, one
// file per argument so any byte survives.
std::string record_call_prologue(const fs::path& state) {
  // Calls are numbered from 1. The _fk_ variables stay set for whatever script text follows, and
  // add() builds its replies on _fk_state, _fk_call and _fk_n, so renaming one here means changing
  // it there too.
  return "#!/bin/sh\n"
         "_fk_state=" +
         shell_quote(state.string()) +
         "\n"
         "_fk_n=1\n"
         "while ! " +
         shell_quote(system_tool("mkdir")) +
         " \"$_fk_state/calls/$_fk_n\" 2>/dev/null; do _fk_n=$((_fk_n + 1)); done\n"
         "_fk_call=\"$_fk_state/calls/$_fk_n\"\n"
         "_fk_i=0\n"
         "for _fk_arg in \"$@\"; do\n"
         "  _fk_i=$((_fk_i + 1))\n"
         "  printf '%s' \"$_fk_arg\" > \"$_fk_call/arg.$_fk_i\"\n"
         "done\n";
}

void install_fake(const fs::path& tools_dir, const std::string& name, const std::string& script,
                  const std::vector<std::pair<std::string, std::string>>& state_files) {
  // Clearing the old state also forgets earlier calls, so after a replacement calls() counts from
  // the start. The replies are written before the script is put in place, so a newly installed
  // fake finds them on its first call.
  fs::path state = state_dir(tools_dir, name);
  remove_tree(state);
  std::error_code ec;
  fs::create_directories(state / "calls", ec);
  if (ec) ADD_FAILURE() << "mkdir " << state << ": " << ec.message();
  for (const auto& [file, bytes] : state_files) {
    if (!write_file(state / file, bytes, 0644)) ADD_FAILURE() << "write " << state / file;
  }
  // Replace by rename, so a fake of the same name running now is untouched.
  fs::path tmp = tools_dir / ("." + name + ".tmp");
  // The temporary script lies in the same folder as the final one because rename cannot cross file
  // systems.
  if (!write_file(tmp, script, 0755)) ADD_FAILURE() << "write " << tmp;
  fs::rename(tmp, tools_dir / name, ec);
  if (ec) ADD_FAILURE() << "install fake " << name << ": " << ec.message();
}

// Runs the real ffmpeg, failing the test with its error text on failure.
bool run_ffmpeg(const fs::path& out, std::vector<std::string> args) {
  std::error_code ec;
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  std::optional<std::string> ffmpeg = find_real_program("ffmpeg");
  if (!ffmpeg) {
    ADD_FAILURE() << "ffmpeg not found on PATH";
    return false;
  }
  // With -y an existing output is overwritten instead of refused. The output name is added last,
  // so args must hold only what comes before it.
  std::vector<std::string> argv = {*ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out.string());
  base::RunOptions opts;
  opts.argv = std::move(argv);
  auto r = base::run(opts);
  if (!r) {
    ADD_FAILURE() << r.error().chain();
    return false;
  }
  if (!r->success()) {
    ADD_FAILURE() << "ffmpeg making " << out << ": " << r->status_text() << "\n" << r->err;
    return false;
  }
  return true;
}

std::string seconds_text(double s) {
  return fmt::format("{}", s);
}

}  // namespace

void run_ffmpeg_once(const fs::path& out, const std::vector<std::string>& args) {
  // The zero byte before each argument keeps the boundaries in the recipe: without it {"ab", "c"}
  // and {"a", "bc"} would read the same and share one kept file. The output is kept only after
  // ffmpeg succeeds, so a failed attempt is not reused.
  std::string recipe = "ffmpeg";
  for (const auto& a : args) recipe += '\0' + a;
  if (media_cache::copy_out(recipe, out)) return;
  if (run_ffmpeg(out, args)) media_cache::keep(recipe, out);
}

int time_factor() { return TV_TEST_TIME_FACTOR; }

// With a factor of 3, a bound of 200 ms becomes 600 ms.
int wait_bound_ms(int ms) { return ms * time_factor(); }

TempHome::TempHome() : dir_(make_temp_dir("tv-home")), old_home_(get_env("HOME")) {
  setenv("HOME", dir_.c_str(), 1);
}

TempHome::~TempHome() {
  restore_env("HOME", old_home_);
  remove_tree(dir_);
}

TempDir::TempDir() : dir_(make_temp_dir("tv-test")) {}

TempDir::~TempDir() {
  remove_tree(dir_);
}

FakeTools::FakeTools() : dir_(make_temp_dir("tv-fake-tools")) {
  std::optional<std::string> path = get_env("PATH");
  old_path_ = path.value_or("");
  {
    // The folder is registered before it enters PATH and struck off only after PATH is restored,
    // so find_real_program does not take a fake for the real program in between. The mutex guards
    // the set, not the environment.
    std::lock_guard lk(fake_dirs_mutex());
    fake_dirs().insert(dir_.string());
  }
  std::string new_path = dir_.string();
  // With PATH unset no colon is added, since an empty entry would mean the current folder.
  if (path) new_path += ":" + *path;
  setenv("PATH", new_path.c_str(), 1);
}

FakeTools::~FakeTools() {
  // An unset PATH was saved as empty; both mean "no search folders" to us.
  if (old_path_.empty()) {
    unsetenv("PATH");
  } else {
    setenv("PATH", old_path_.c_str(), 1);
  }
  {
    std::lock_guard lk(fake_dirs_mutex());
    fake_dirs().erase(dir_.string());
  }
  remove_tree(dir_);
}

void FakeTools::add(const std::string& name, std::vector<Reply> replies) {
  if (replies.empty()) replies.push_back(Reply{});
  std::vector<std::pair<std::string, std::string>> files;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    std::string k = std::to_string(i + 1);
    files.emplace_back("reply." + k + ".out", replies[i].out);
    files.emplace_back("reply." + k + ".err", replies[i].err);
    files.emplace_back("reply." + k + ".code", std::to_string(replies[i].exit_code) + "\n");
  }
  const std::string cat = shell_quote(system_tool("cat"));
  std::string script = record_call_prologue(state_dir(dir_, name));
  // Stdin is read to its end before anything is answered, so a caller that keeps the pipe open
  // keeps the fake waiting.
  script += cat + " > \"$_fk_call/stdin\"\n";
  // The call number picks the reply, capped at the last one: with two replies, calls 1, 2 and 3
  // get replies 1, 2 and 2.
  script += "_fk_r=$_fk_n\n";
  script += "[ \"$_fk_r\" -gt " + std::to_string(replies.size()) +
            " ] && _fk_r=" + std::to_string(replies.size()) + "\n";
  script += cat + " \"$_fk_state/reply.$_fk_r.out\"\n";
  script += cat + " \"$_fk_state/reply.$_fk_r.err\" >&2\n";
  script += "read _fk_code < \"$_fk_state/reply.$_fk_r.code\"\n";
  script += "exit \"$_fk_code\"\n";
  install_fake(dir_, name, script, files);
}

void FakeTools::add_script(const std::string& name, const std::string& body) {
  // The body runs in the same shell as the recording code, so $_fk_call names this call's folder.
  // Stdin is left for the body to read; calls() reports it as empty unless the body saves it to
  // $_fk_call/stdin.
  std::string script = record_call_prologue(state_dir(dir_, name));
  script += body;
  script += "\n";
  install_fake(dir_, name, script, {});
}

std::vector<FakeTools::Call> FakeTools::calls(const std::string& name) const {
  fs::path calls_dir = state_dir(dir_, name) / "calls";
  std::vector<std::pair<int, fs::path>> numbered;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(calls_dir, ec)) {
    // Folder names are turned into numbers for sorting, because as text call 10 would come before
    // call 2.
    numbered.emplace_back(std::atoi(entry.path().filename().c_str()), entry.path());
  }
  std::sort(numbered.begin(), numbered.end());

  std::vector<Call> calls;
  for (const auto& [n, dir] : numbered) {
    Call call;
    // Arguments are numbered without gaps from 1, so the first missing file ends the list.
    for (int i = 1;; ++i) {
      auto arg = read_file_bytes(dir / ("arg." + std::to_string(i)));
      if (!arg) break;
      call.argv.push_back(std::move(*arg));
    }
    call.stdin_data = read_file_bytes(dir / "stdin").value_or("");
    calls.push_back(std::move(call));
  }
  return calls;
}

struct DiagCapture::State {
  std::mutex mu;
  std::vector<std::string> lines;
};

// The sink captures the State pointer rather than this, and may be called from several threads,
// hence the mutex inside State.
DiagCapture::DiagCapture() : state_(new State) {
  State* state = state_;
  previous_ = base::set_diag_sink([state](std::string_view line) {
    std::lock_guard lk(state->mu);
    state->lines.emplace_back(line);
  });
}

DiagCapture::~DiagCapture() {
  // The earlier sink goes back before the State is deleted, because the one being replaced still
  // points to it.
  base::set_diag_sink(std::move(previous_));
  delete state_;
}

std::vector<std::string> DiagCapture::lines() const {
  std::lock_guard lk(state_->mu);
  return state_->lines;
}

bool DiagCapture::contains(const std::string& needle) const {
  std::lock_guard lk(state_->mu);
  return std::any_of(state_->lines.begin(), state_->lines.end(),
                     [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

// Without audio both the second input and the AAC option are left out, giving a file with no sound
// track. Since the arguments form the cache recipe, any change in the spec makes a separate kept
// file.
fs::path make_test_video(const fs::path& out, const VideoSpec& spec) {
  const std::string secs = seconds_text(spec.seconds);
  std::vector<std::string> args = {"-f", "lavfi", "-i",
                                   fmt::format("testsrc2=size={}x{}:rate={}:duration={}",
                                               spec.width, spec.height, spec.fps, secs)};
  if (spec.audio) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + secs});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"});
  if (spec.audio) args.insert(args.end(), {"-c:a", "aac"});
  args.push_back("-shortest");
  run_ffmpeg_once(out, args);
  return out;
}

fs::path make_test_image(const fs::path& out, int width, int height) {
  // The colour source has no end of its own; the limit of one frame is what stops ffmpeg.
  run_ffmpeg_once(out, {"-f", "lavfi", "-i", fmt::format("color=c=0x3366cc:size={}x{}", width, height),
                        "-frames:v", "1"});
  return out;
}

fs::path make_test_audio(const fs::path& out, double seconds) {
  run_ffmpeg_once(out, {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + seconds_text(seconds)});
  return out;
}

fs::path make_speech_audio(const fs::path& out, const std::string& text) {
  const std::string recipe = "speech audio\0" + text;
  if (media_cache::copy_out(recipe, out)) return out;
  // The raw speech is only an intermediate, removed with this folder on return. After a failure
  // the path is still returned, although no new file was made there.
  TempDir tmp;
  const fs::path wav = tmp.path() / "speech.wav";
  base::RunOptions flite;
  flite.argv = {"flite", "-voice", "rms", "-t", text, "-o", wav.string()};
  auto r = base::run(flite);
  if (!r || !r->success()) {
    ADD_FAILURE() << "flite: " << (r ? r->err : r.error().chain());
    return out;
  }
  // concat needs matching streams, so the speech is brought to 16000 Hz mono like the generated
  // silence before the two are joined.
  if (run_ffmpeg(out, {"-f", "lavfi", "-t", "1", "-i", "anullsrc=r=16000:cl=mono", "-i", wav.string(),
                       "-filter_complex",
                       "[1]aresample=16000,aformat=channel_layouts=mono[s];[0][s]concat=n=2:v=0:a=1"}))
    media_cache::keep(recipe, out);
  return out;
}

fs::path make_speech_video(const fs::path& out, const std::string& text) {
  const std::string recipe = "speech video\0" + text;
  if (media_cache::copy_out(recipe, out)) return out;
  TempDir tmp;
  // The sound comes from make_speech_audio, so it is cached under its own recipe and already
  // carries the leading silence.
  const fs::path audio = make_speech_audio(tmp.path() / "speech.wav", text);
  // The picture source is endless, so -shortest ends the video with the speech.
  if (run_ffmpeg(out, {"-f", "lavfi", "-i", "color=c=0x224466:size=160x120:rate=10", "-i",
                       audio.string(), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                       "-c:a", "aac", "-shortest"}))
    media_cache::keep(recipe, out);
  return out;
}

namespace {
// Keeps ASCII letters and digits only, so "Don't," and "dont" compare equal. A word made of
// punctuation alone becomes empty and matches any other such word.
std::string word_core(const std::string& w) {
  std::string out;
  for (char c : w) {
    if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}
}  // namespace

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // gathered.
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::size_t words_heard_in_order(const std::vector<std::string>& expected,
                                 const std::vector<std::string>& heard) {
  // Cell [i][j] holds the best count for the first i expected and the first j heard words; row and
  // column 0 stay zero for an empty side. Expecting "the cat sat" and hearing "the sat" gives 2,
  // while "a b" against "b a" gives 1.
  std::vector<std::vector<std::size_t>> lcs(expected.size() + 1,
                                            std::vector<std::size_t>(heard.size() + 1, 0));
  for (std::size_t i = 1; i <= expected.size(); ++i)
    for (std::size_t j = 1; j <= heard.size(); ++j)
      lcs[i][j] = word_core(expected[i - 1]) == word_core(heard[j - 1])
                      ? lcs[i - 1][j - 1] + 1
                      : std::max(lcs[i - 1][j], lcs[i][j - 1]);
  return lcs[expected.size()][heard.size()];
}

void write_text(const fs::path& p, const std::string& text) {
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  if (!write_file(p, text, 0644)) ADD_FAILURE() << "write " << p << ": " << std::strerror(errno);
}

std::string read_text(const fs::path& p) {
  std::optional<std::string> bytes = read_file_bytes(p);
  if (!bytes) ADD_FAILURE() << "read " << p << ": " << std::strerror(errno);
  return bytes.value_or("");
}

std::map<std::string, std::string> snapshot_tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // A folder that cannot be opened gives an empty map, the same as an empty folder, instead of an
  // exception.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), dir).string();
    // Links are tested first because is_directory follows them and would report a link to a folder
    // as a folder.
    if (it->is_symlink())
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "<dir>";
    else
      out[rel] = read_text(it->path());
  }
  return out;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes) {
  // The signal is ignored before the limit drops, since its default action would kill the process
  // at the first write that is too long.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  old_soft_ = lim.rlim_cur;
  // Only the soft limit changes, so the destructor can raise it again without privileges. A value
  // above the hard limit is refused and fails the test.
  lim.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ADD_FAILURE() << "setrlimit RLIMIT_FSIZE";
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  // The limit is lifted before the old handler returns, the reverse of the constructor, so no
  // write meets the low limit with the signal active.
  lim.rlim_cur = old_soft_;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  std::signal(SIGXFSZ, old_handler_);
}

int unused_loopback_port() {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address leaves the port at 0, which asks the kernel to choose a free one;
  // getsockname then reads back its choice.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(sock);
  return ntohs(addr.sin_port);
}

}  // namespace testsupport
