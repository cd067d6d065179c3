#pragma once
// One connection to the mail relay, set up the same way for the check at
// start and for every mail: smtps:// speaks TLS from the start, smtp://
// must turn to TLS with STARTTLS unless the relay is on this machine, the
// relay's certificate is checked (against --smtp-ca-file besides the
// system's authorities), and the user logs in when one is named. It also
// notes whether the relay's last EHLO reply offered a login: curl skips the
// login quietly when the relay offers none, and a relay that takes mail from
// anyone while the admin named a user is not the relay the admin meant.

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>

#include "sign_in/mail_relay.h"

namespace localbackend {

struct RelayTimeLimits {
  std::chrono::seconds connect;
  std::chrono::seconds total;
};

class RelayConnection {
 public:
  RelayConnection(const MailRelaySettings& settings, RelayTimeLimits limits);
  ~RelayConnection();
  RelayConnection(const RelayConnection&) = delete;
  RelayConnection& operator=(const RelayConnection&) = delete;

  // Null when curl could not make a handle.
  CURL* handle() const { return curl_; }
  // Whether the relay's last EHLO reply named AUTH.
  bool login_offered() const { return login_offered_; }
  // Why a run ended in `code`, in words an admin acts on (no password: curl
  // never puts one in its messages).
  std::string reason(CURLcode code) const;

 private:
  static int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self);
  void read_reply_line(std::string_view line);

  const MailRelaySettings& settings_;
  RelayTimeLimits limits_;
  CURL* curl_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
  bool login_offered_ = false;
};

}  // namespace localbackend
