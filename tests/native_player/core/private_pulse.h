#pragma once
// A private sound server with only a null sink, on a socket in a temporary
// folder: the output's smoke test plays into it without touching any real
// device or the user's server. It ends by itself a few seconds after its
// last client, so a test that dies cannot leave it behind.

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/process.h"
#include "support/testsupport.h"

namespace tv::player::testing {

class PrivatePulse {
 public:
  PrivatePulse() {
    const auto dir = tmp_.path();
    script_ = dir / "null.pa";
    socket_ = dir / "native";
    testsupport::write_text(script_, "load-module module-null-sink sink_name=tvnull rate=44100 channels=2\n"
                                     "load-module module-native-protocol-unix socket=" + socket_.string() +
                                         " auth-anonymous=1\n"
                                     "set-default-sink tvnull\n");
    base::Subprocess::Options o;
    o.argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=5", "--disable-shm=yes",
              "--use-pid-file=no", "--log-level=error", "-F", script_.string()};
    o.env = {{"HOME", dir.string()}, {"XDG_RUNTIME_DIR", dir.string()}, {"PULSE_RUNTIME_PATH", dir.string()}};
    o.pipe_stdin = false;
    o.pipe_stdout = false;
    o.on_stderr_line = [](std::string_view) {};
    auto p = base::Subprocess::start(std::move(o));
    if (p) server_.emplace(std::move(*p));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server_ && !std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool running() const { return server_ && std::filesystem::exists(socket_); }
  std::string address() const { return "unix:" + socket_.string(); }

 private:
  testsupport::TempDir tmp_;
  std::filesystem::path script_, socket_;
  std::optional<base::Subprocess> server_;
};

}  // namespace tv::player::testing
