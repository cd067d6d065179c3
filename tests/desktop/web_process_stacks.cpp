#include "web_process_stacks.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tv::desktop::testing {
namespace {

// The pid's parent and name, from /proc/<pid>/stat ("pid (name) state ppid ...").
bool read_stat(const std::filesystem::path& dir, pid_t& ppid, std::string& name) {
  std::ifstream in(dir / "stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  return static_cast<bool>(rest >> state >> ppid);
}

// Children of this process whose name starts with `prefix`.
std::vector<pid_t> children_named(std::string_view prefix) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t ppid = 0;
    std::string name;
    if (!read_stat(entry.path(), ppid, name) || ppid != ::getpid()) continue;
    if (name.starts_with(prefix)) out.push_back(static_cast<pid_t>(std::stol(pid_text)));
  }
  return out;
}

}  // namespace

std::string web_engine_stacks() {
  std::string out;
  for (const pid_t pid : children_named("WebKit")) {
    // The pid is a number read from /proc, so the command holds nothing else.
    const std::string command = "timeout 60 gdb -nx -batch -p " + std::to_string(pid) +
                                " -ex 'thread apply all bt 30' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) continue;
    out += "--- stacks of web engine process " + std::to_string(pid) + " ---\n";
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The kernel keeps 15 characters of a name: "WebKitWebProcess" is cut short.
std::vector<pid_t> web_page_processes() { return children_named("WebKitWebProces"); }

}  // namespace tv::desktop::testing
