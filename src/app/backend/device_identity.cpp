/*
 * Builds three strings that identify this machine: a UUID, a computer name and an operating system
 * description. The parsing and formatting steps take text and return text, while the read
 * functions at the end supply the files, the host name call and the child process. A source that
 * cannot be read, or that yields blank text, gives way to the next one; the name and the
 * description end in a fixed word, but the UUID can fail with an error. The UUID is held in a cell
 * shared by the whole process, so later calls skip the files once one load has succeeded.
 */
#include "app/backend/device_identity.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "base/encoding.h"
#include "base/fs.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {
namespace {

// Part of the hash input, so changing even one character gives every machine a different UUID.
constexpr std::string_view kUuidSalt = "tessarvolde-device-v1:";

// A value of a KEY=VALUE file in the shell-like syntax of os-release and
// machine-info: optional single or double quotes, backslash escapes in
// double quotes. Comment and blank lines are skipped.
std::optional<std::string> env_file_value(std::string_view text, std::string_view key) {
  // The last line needs no line break: its end becomes the text's size, pos then lands one past
  // that, and the loop stops.
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = base::text::trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.starts_with('#')) continue;
    auto eq = line.find('=');
    // The key must match the whole text before the first "=", so asking for NAME does not pick up
    // PRETTY_NAME. The first match wins.
    if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
    std::string_view raw = line.substr(eq + 1);
    std::string value;
    // Quotes are stripped only as a matching pair; a lone or mismatched quote stays in the value.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
      char quote = raw.front();
      raw = raw.substr(1, raw.size() - 2);
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // Skips the backslash and keeps the character after it. A backslash at the very end has
        // nothing to escape and is kept, as are those in single quotes.
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value.push_back(raw[i]);
      }
    } else {
      value = std::string(raw);
    }
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> read_text_file(const char* path) {
  auto text = base::read_file(path);
  if (!text) return std::nullopt;
  return *std::move(text);
}

// A child's trimmed standard output when it started and exited with 0.
std::string run_for_text(std::vector<std::string> argv) {
  base::RunOptions opts;
  opts.argv = std::move(argv);
  auto run = base::run(opts);
  // A failed start and a non-zero exit both give an empty string, which os_description treats as a
  // missing part.
  if (!run || !run->success()) return {};
  return std::string(base::text::trim(base::text::lossy_utf8(run->out)));
}

}  // namespace

std::optional<std::string> parse_machine_id(std::string_view file_text) {
  std::string_view first = file_text.substr(0, file_text.find('\n'));
  first = base::text::trim(first);
  if (first.empty()) return std::nullopt;
  return std::string(first);
}

// Keeps the first 32 hex digits of the hash, overwrites two of them and groups the rest as
// 8-4-4-4-12. The same id gives the same UUID on each run.
std::string hardware_uuid_from_machine_id(std::string_view machine_id) {
  std::string hex =
      base::sha256_hex(std::string(kUuidSalt) + std::string(machine_id)).substr(0, 32);
  hex[12] = '8';  // version 8: application-defined
  static constexpr char kVariant[] = "89ab";
  // The two low bits of the digit choose the variant: "e" is 14, 14 & 3 is 2, so the digit becomes
  // "a".
  hex[16] = kVariant[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

std::optional<std::string> parse_pretty_hostname(std::string_view machine_info) {
  auto value = env_file_value(machine_info, "PRETTY_HOSTNAME");
  if (!value) return std::nullopt;
  std::string trimmed(base::text::trim(*value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> parse_os_release_name(std::string_view os_release) {
  if (auto pretty = env_file_value(os_release, "PRETTY_NAME")) {
    std::string trimmed(base::text::trim(*pretty));
    if (!trimmed.empty()) return trimmed;
  }
  auto name = env_file_value(os_release, "NAME");
  auto version = env_file_value(os_release, "VERSION_ID");
  std::string joined(base::text::trim(name.value_or("")));
  std::string v(base::text::trim(version.value_or("")));
  // A version without a name stands alone, so the result never starts with a blank.
  if (!v.empty()) joined = joined.empty() ? v : joined + " " + v;
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::string os_description(std::string_view release_name, std::string_view uname_sr) {
  if (!release_name.empty() && !uname_sr.empty())
    return fmt::format("{} ({})", release_name, uname_sr);
  if (!release_name.empty()) return std::string(release_name);
  if (!uname_sr.empty()) return std::string(uname_sr);
  return "Linux";
}

base::Result<std::string> load_hardware_uuid(const std::vector<std::filesystem::path>& candidates) {
  std::optional<base::Error> first_error;
  for (const auto& path : candidates) {
    auto text = base::read_file(path);
    if (!text) {
      // Keeps the error of the earliest candidate, since later failures would otherwise hide why
      // the preferred file could not be read.
      if (!first_error) first_error = text.error();
      continue;
    }
    auto id = parse_machine_id(*text);
    // A readable file without an id ends the search: later candidates are tried only after a read
    // failure.
    if (!id) return base::Error(fmt::format("machine id not found in {}", path.string()));
    return hardware_uuid_from_machine_id(*id);
  }
  if (first_error) return first_error->wrap("could not read machine id");
  return base::Error("could not read machine id");
}

base::Result<std::string> HardwareUuidCell::get(
    const std::function<base::Result<std::string>()>& load) {
  {
    std::lock_guard lock(mu_);
    if (value_) return *value_;
  }
  auto loaded = load();  // not under the lock: a slow read must not hold up other callers
  if (!loaded) return loaded.error();
  std::lock_guard lock(mu_);
  // Another caller may have filled the cell while this one was loading. Its value is kept, so all
  // callers see the same UUID.
  if (!value_) value_ = *loaded;
  return *value_;
}

std::string read_computer_name() {
  if (auto info = read_text_file("/etc/machine-info")) {
    if (auto pretty = parse_pretty_hostname(*info)) return *pretty;
  }
  std::array<char, HOST_NAME_MAX + 1> buf{};
  // The last byte is withheld from the call and stays zero, so the buffer is terminated even if
  // the name fills the rest.
  if (gethostname(buf.data(), buf.size() - 1) == 0) {
    std::string name(base::text::trim(base::text::lossy_utf8(buf.data())));
    if (!name.empty()) return name;
  }
  return "Linux";
}

base::Result<std::string> read_hardware_uuid() {
  static HardwareUuidCell cell;
  return cell.get([] {
    return load_hardware_uuid({"/etc/machine-id", "/var/lib/dbus/machine-id"});
  });
}

std::string read_os_description() {
  std::string release;
  if (auto text = read_text_file("/etc/os-release")) {
    // The fallback file is read only when the first one cannot be; a readable file without a name
    // leaves the release empty.
    release = parse_os_release_name(*text).value_or("");
  } else if (auto fallback = read_text_file("/usr/lib/os-release")) {
    release = parse_os_release_name(*fallback).value_or("");
  }
  return os_description(release, run_for_text({"uname", "-sr"}));
}

}  // namespace tv
