#pragma once
// Sign-in links by mail, through the SMTP relay the admin names: smtps://
// (TLS from the start) or smtp:// (STARTTLS, required unless the relay is on
// this machine), with a user and a password read from a key file. Messages
// leave from a thread of their own, so a request for a link is answered at
// once and in the same time whether a mail goes out or not. The password
// never reaches a log line: failures name the relay and curl's own reason.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"

namespace localbackend {

struct MailRelaySettings {
  std::string url;  // "smtp://host:port" or "smtps://host:port"
  std::string from;
  std::optional<std::string> user;
  std::optional<std::string> password;  // from the key file
  // The authorities a relay's certificate is checked against, besides the system's.
  std::optional<std::string> ca_file;
};

struct MailMessage {
  std::string to;
  std::string subject;
  std::string body;  // plain text, lines ended by "\n"
};

// The message as the relay receives it, headers and all, lines ended by CRLF.
std::string mail_text(const MailRelaySettings& settings, const MailMessage& message,
                      std::int64_t unix_secs);

// Sends one message now; the error says why it was not taken.
base::Status send_mail(const MailRelaySettings& settings, const MailMessage& message);

class MailRelay {
 public:
  explicit MailRelay(MailRelaySettings settings);
  ~MailRelay();
  MailRelay(const MailRelay&) = delete;
  MailRelay& operator=(const MailRelay&) = delete;

  // Queues the message for the sending thread.
  void post(MailMessage message);

 private:
  void run();

  MailRelaySettings settings_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<MailMessage> queue_;
  bool stopping_ = false;
  std::thread sender_;
};

}  // namespace localbackend
