/*
 * Prepares a curl handle for one SMTP relay and watches the conversation through curl's debug
 * hook. Callers set their own options on the handle, run it, and then ask login_offered() and
 * reason() about the result. Each outgoing EHLO or HELO clears the login flag and an AUTH line in
 * a reply sets it, so the flag speaks for the latest greeting only.
 */
#include "sign_in/relay_connection.h"

#include <fmt/format.h>

#include "deployment/deployment_options.h"

namespace localbackend {
namespace {

// Compares without regard to case, but only `text` is raised to upper case, so `word` must be
// given in capitals. The character after the word must end it: "AUTH PLAIN" and "auth=LOGIN" match
// "AUTH", "AUTHX" does not.
bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '=' ||
         text[word.size()] == '\r' || text[word.size()] == '\n';
}

}  // namespace

// Keeps a reference to the settings, so they must outlive the connection; reason() still reads
// them after the run.
RelayConnection::RelayConnection(const MailRelaySettings& settings, RelayTimeLimits limits)
    : settings_(settings), limits_(limits), curl_(curl_easy_init()) {
  if (!curl_) return;
  curl_easy_setopt(curl_, CURLOPT_URL, settings_.url.c_str());
  // Curl refuses a URL of any other scheme.
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Plain SMTP only to a relay on this machine; anything else speaks TLS.
  curl_easy_setopt(curl_, CURLOPT_USE_SSL,
                   is_loopback_address(host_of_url(settings_.url)) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  if (settings_.ca_file) curl_easy_setopt(curl_, CURLOPT_CAINFO, settings_.ca_file->c_str());
  if (settings_.user) curl_easy_setopt(curl_, CURLOPT_USERNAME, settings_.user->c_str());
  if (settings_.password) curl_easy_setopt(curl_, CURLOPT_PASSWORD, settings_.password->c_str());
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect.count()));
  // Covers the whole run, connecting included, so it bounds how long a caller can be held.
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, static_cast<long>(limits_.total.count()));
  // Keeps curl from using signals for its timeouts, which do not go well with a process of several
  // threads.
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  // Curl writes into this object's own buffer and, below, calls back with `this`; the object must
  // stay where it is while the handle lives.
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
  // The relay's replies reach us only through curl's debug hook, which runs
  // only while curl is verbose; with the hook set, curl itself prints nothing.
  curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &RelayConnection::on_debug);
  curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
}

RelayConnection::~RelayConnection() {
  if (curl_) curl_easy_cleanup(curl_);
}

int RelayConnection::on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
  auto* connection = static_cast<RelayConnection*>(self);
  const std::string_view text(data, size);
  // What we send is never looked at beyond its verb: the login's line holds
  // the password.
  if (type == CURLINFO_HEADER_OUT && (starts_with_word(text, "EHLO") || starts_with_word(text, "HELO")))
    connection->login_offered_ = false;
  // Only reply lines are parsed; the mail's data and curl's own remarks also come through this
  // hook.
  if (type != CURLINFO_HEADER_IN) return 0;
  std::string_view rest = text;
  // One call may carry several lines or a last one without a newline, which is then read as it
  // stands.
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    connection->read_reply_line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}

void RelayConnection::read_reply_line(std::string_view line) {
  // An EHLO reply's lines: "250-AUTH PLAIN LOGIN", "250 AUTH=LOGIN".
  if (line.size() < 4 || !line.starts_with("250") || (line[3] != '-' && line[3] != ' ')) return;
  // Only ever sets the flag, so later lines of the same reply cannot take the offer back.
  if (starts_with_word(line.substr(4), "AUTH")) login_offered_ = true;
}

std::string RelayConnection::reason(CURLcode code) const {
  // Curl does not fill the buffer for every failure; the general text for the code stands in when
  // it is empty.
  const std::string said = error_[0] ? error_ : curl_easy_strerror(code);
  const std::string host = host_of_url(settings_.url);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return fmt::format("the host {} is not known ({})", host, said);
    case CURLE_COULDNT_CONNECT:
      return fmt::format("nothing answers there ({})", said);
    case CURLE_OPERATION_TIMEDOUT:
      return fmt::format("the relay did not answer within {} s ({})", limits_.total.count(), said);
    case CURLE_USE_SSL_FAILED:
      return "the relay offers no STARTTLS, which a relay off this machine must (or name it smtps://HOST:465)";
    case CURLE_PEER_FAILED_VERIFICATION:
      return fmt::format("its certificate is not trusted ({}); --smtp-ca-file names the CA that signed it",
                         said);
    case CURLE_LOGIN_DENIED:
      return fmt::format("the relay refused the login of --smtp-user {} ({})", settings_.user.value_or(""),
                         said);
    default:
      return said;
  }
}

}  // namespace localbackend
