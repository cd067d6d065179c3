#pragma once
// What the backend is told about this machine: a stable hardware UUID, the
// computer's name and the operating system's description.
//
// The hardware UUID is derived from the systemd machine id by a salted hash,
// so the backend never sees the raw id (which other programs use as a
// secret-ish identifier) and two applications cannot correlate it.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv {

// The pretty host name, else the host name, else "Linux". Never empty.
std::string read_computer_name();

// The machine's hardware UUID, read once per process and then served from a
// cell. Errors: "could not read machine id" (cause: the OS error) and
// "machine id not found in {path}".
base::Result<std::string> read_hardware_uuid();

// The operating system for the device claim: "Debian GNU/Linux 12 (bookworm)
// (Linux 6.1.0-13-amd64)", from /etc/os-release and `uname -sr`.
std::string read_os_description();

// --- pure parts, exposed for tests ---

// The first line of a machine-id file, trimmed; nothing when blank.
std::optional<std::string> parse_machine_id(std::string_view file_text);

// A lower-case hyphenated UUID (version 8, RFC 4122 variant) from the
// salted SHA-256 of the machine id.
std::string hardware_uuid_from_machine_id(std::string_view machine_id);

// PRETTY_HOSTNAME of /etc/machine-info; nothing when absent or blank.
std::optional<std::string> parse_pretty_hostname(std::string_view machine_info);

// PRETTY_NAME of /etc/os-release, else NAME and VERSION_ID; nothing when none.
std::optional<std::string> parse_os_release_name(std::string_view os_release);

// "{release} ({uname})", either one alone, or "Linux" when both are empty.
std::string os_description(std::string_view release_name, std::string_view uname_sr);

// The first machine-id file of `candidates` that exists gives the UUID.
base::Result<std::string> load_hardware_uuid(const std::vector<std::filesystem::path>& candidates);

// A once-filled process-wide value: concurrent first readers may each run the
// loader; the first stored result wins and every caller returns it. A failed
// load leaves the cell empty so that the next call tries again.
class HardwareUuidCell {
 public:
  base::Result<std::string> get(const std::function<base::Result<std::string>()>& load);

 private:
  std::mutex mu_;
  std::optional<std::string> value_;
};

}  // namespace tv
