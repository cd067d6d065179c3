/*
 * Replaces the running install with a downloaded one. self_update checks the install and the
 * address, then makes a work folder in which fetch_new_tree downloads the archive, checks its
 * entries, unpacks it and checks the layout of the result. A detached bash script is then given
 * the process id and both trees, and this process exits at once. So self_update returns only on
 * failure, and once the work folder exists a failure removes it first.
 */
#include "app/update/self_update.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/update/install_root.h"
#include "app/update/update_check.h"
#include "app/backend/backend_url.h"
#include "app/backend/team_ca.h"
#include "base/fs.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Text from a child or an archive, fit for a one-line message.
std::string printable(std::string_view raw) {
  // Trimmed before control characters become spaces, so a final newline leaves nothing behind
  // while "a\nb" turns into "a b". The unsigned cast keeps UTF-8 bytes from 0x80 up from comparing
  // as negative and being blanked.
  std::string out = base::text::lossy_utf8(base::text::trim(raw));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

// Prefers stderr, then stdout, then the status for a child that failed without a word.
std::string failure_text(const base::RunResult& r) {
  std::string text = printable(r.err);
  if (text.empty()) text = printable(r.out);
  return text.empty() ? r.status_text() : text;
}

// Compares whole components: "a/../b" is refused although it would stay inside, while "a..b/c"
// passes. An empty name is refused too, which covers entries whose name cannot be read.
bool leads_outside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
    return true;
  while (!name.empty()) {
    const auto slash = name.find('/');
    if (name.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return false;
}

bool is_dir_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

bool is_file_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

fs::path temp_dir() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : tmp;
}

// Downloads, unpacks and checks the new tree; its path, or the failure.
base::Result<fs::path> fetch_new_tree(std::string_view url, const fs::path& work) {
  const fs::path archive = work / kUpdateArchiveName;
  // Needs an address with a scheme: self_update calls this only after update_download_allowed has
  // found an origin in it.
  const std::string scheme = *url_scheme(url);
  base::RunOptions fetch;
  // The "=" limits curl to exactly this scheme, for redirects as well, so an https download cannot
  // be sent on to plain http. The whole transfer may take at most 600 seconds.
  fetch.argv = {"curl", "-fsSL", "--max-time", "600", "--proto", "=" + scheme, "--proto-redir",
                "=" + scheme, "-o", archive.string()};
  for (auto& arg : team_ca_curl_args()) fetch.argv.push_back(std::move(arg));
  fetch.argv.insert(fetch.argv.end(), {"--url", std::string(url)});
  fetch.capture_stdout = false;
  auto download = base::run(fetch);
  if (!download.ok()) return download.error().wrap("launch curl for update download");
  if (!download->success()) return base::Error("download failed: " + failure_text(*download));

  const fs::path unpacked = work / "unpacked";
  std::error_code ec;
  fs::create_directories(unpacked, ec);
  if (ec) return base::Error::from_errno("mkdir unpack dir", ec.value());
  // Must come before unzip runs, while nothing from the archive has been written to disk.
  if (auto refused = archive_refusal(archive)) return base::Error("unzip failed: " + *refused);
  base::RunOptions unpack;
  unpack.argv = {"unzip", "-q", "-o", archive.string(), "-d", unpacked.string()};
  auto unzip = base::run(unpack);
  if (!unzip.ok()) return unzip.error().wrap("launch unzip to unpack");
  if (!unzip->success()) return base::Error("unzip failed: " + failure_text(*unzip));

  const fs::path tree = unpacked / kUpdateTreeName;
  if (!is_dir_no_follow(tree))
    return base::Error("downloaded archive has no Tessarvolde.app at its root");
  const fs::path exe = tree / kInstalledExecutable;
  if (!is_file_no_follow(exe) || ::access(exe.c_str(), X_OK) != 0)
    return base::Error("downloaded archive has no executable at Tessarvolde.app/bin/tessarvolde");
  if (!is_file_no_follow(tree / kInstallMarker))
    return base::Error("downloaded archive has no install marker at Tessarvolde.app/" +
                       std::string(kInstallMarker));
  return tree;
}

}  // namespace

// Any https origin passes. Another scheme passes only when its origin equals the backend's own, so
// a backend on plain http can still serve its updates.
bool update_download_allowed(std::string_view download_url) {
  auto origin = url_origin(download_url);
  if (!origin) return false;
  if (origin->starts_with("https://")) return true;
  auto feed_origin = url_origin(backend_base_url());
  return feed_origin && *feed_origin == *origin;
}

std::optional<std::string> archive_refusal(const fs::path& archive) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) return std::string("not a ZIP archive");
  std::optional<std::string> refusal;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count && !refusal; ++i) {
    const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    const std::string name = raw ? raw : "";
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    const bool unix_mode = zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(i), 0,
                                                            &system, &attributes) == 0 &&
                           system == ZIP_OPSYS_UNIX;
    // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 >> 16 is 0xA1FF,
    // octal 0120777, a symbolic link.
    if (unix_mode && S_ISLNK(attributes >> 16))
      refusal = "archive holds a symbolic link: " + printable(name);
    else if (leads_outside(name))
      refusal = "archive entry leads outside the archive: " + printable(name);
  }
  zip_discard(zip);
  return refusal;
}

void remove_stale_update_folders(const fs::path& temp) {
  std::error_code ec;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kUpdateWorkPrefix)) continue;
    // lstat, so that a link bearing the prefix is not taken for a folder; the owner check passes
    // over other users' folders in a shared temp directory.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    // Kept apart from `ec`, which the loop tests: one folder that cannot be removed must not end
    // the sweep.
    std::error_code rec;
    fs::remove_all(it->path(), rec);
  }
}

base::Error self_update(std::string_view download_url, const SelfUpdateOptions& options) {
  auto root = current_app_bundle();
  if (!root) return base::Error("not running from an installed copy");
  if (!install_is_user_writable(*root))
    return base::Error("self-update only supported for an installation this user can write");
  if (!update_download_allowed(download_url))
    return base::Error("download address refused: " + printable(download_url));

  const fs::path temp = temp_dir();
  // Before mkdtemp, or the sweep would delete the folder this update is about to use.
  remove_stale_update_folders(temp);
  std::string pattern = (temp / (std::string(kUpdateWorkPrefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's, so `pattern` holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) return base::Error::from_errno("mkdir update temp", errno);
  const fs::path work = pattern;

  auto tree = fetch_new_tree(download_url, work);
  auto fail = [&](base::Error e) {
    std::error_code ec;
    fs::remove_all(work, ec);
    return e;
  };
  if (!tree.ok()) return fail(tree.error());

  const fs::path script = work / "swap.sh";
  if (auto written = base::atomic_write(script, swap_script_text(), 0700); !written.ok())
    return fail(written.error().wrap("write swap script"));
  const pid_t pid = options.wait_for_pid > 0 ? options.wait_for_pid : ::getpid();
  // bash passes the values after the script's path as $1 to $6, so their order must match
  // swap_script_text(). The work folder stays in place here, since the script and the new tree lie
  // in it.
  auto spawned = base::spawn_detached({"bash", script.string(), std::to_string(pid),
                                       tree->string(), root->string(),
                                       std::to_string(options.wait_tries),
                                       options.wait_interval_secs, work.string()});
  if (!spawned.ok()) return fail(spawned.error().wrap("spawn swap script"));
  // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tv
