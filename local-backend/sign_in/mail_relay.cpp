/*
 * Builds sign-in mails and hands them to an SMTP relay through curl. A caller's post() puts the
 * message in a bounded queue, and one thread in run() takes messages out in order and gives each
 * to send_mail(), which opens a fresh connection per message. The queue and the stop flag are
 * shared under one mutex, which is never held while a mail is on its way.
 */
#include "sign_in/mail_relay.h"

#include <curl/curl.h>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/log.h"
#include "sign_in/relay_connection.h"

namespace localbackend {
namespace {

// The most messages waiting: a flood of link requests drops the newest.
constexpr std::size_t kMaxQueued = 1000;

// Read position for read_text(). The view points into a string owned by send_mail(), which must
// outlive the transfer.
struct Reader {
  std::string_view text;
  const RelayConnection* connection = nullptr;
  bool needs_login = false;
};

std::size_t read_text(char* out, std::size_t size, std::size_t count, void* data) {
  auto* reader = static_cast<Reader*>(data);
  // Asked for the message once the relay took sender and recipients: a relay
  // that offered no login while a user is named gets none of it.
  if (reader->needs_login && !reader->connection->login_offered()) return CURL_READFUNC_ABORT;
  // Curl calls again until it gets 0, which ends the message: with a 16384-byte buffer, 20000
  // bytes go out as 16384, 3616 and then 0.
  const std::size_t n = std::min(size * count, reader->text.size());
  std::memcpy(out, reader->text.data(), n);
  reader->text.remove_prefix(n);
  return n;
}

std::string crlf_lines(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Dropping each CR first keeps a body that already has CRLF from ending up with a doubled CR:
    // "a\r\nb\n" becomes "a\r\nb\r\n".
    if (c == '\r') continue;
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

std::string mail_text(const MailRelaySettings& settings, const MailMessage& message,
                      std::int64_t unix_secs) {
  char date[64];
  std::time_t t = unix_secs;
  std::tm tm{};
  // UTC, to match the fixed "+0000" in the format: 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
  gmtime_r(&t, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  // The part after the last '@'. Without one, npos + 1 wraps to 0 and the whole address is used.
  std::string domain = settings.from.substr(settings.from.rfind('@') + 1);
  return fmt::format(
      "Date: {}\r\nFrom: <{}>\r\nTo: <{}>\r\nSubject: {}\r\nMessage-ID: <{}@{}>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\n{}",
      date, settings.from, message.to, message.subject, base::uuid_v4(), domain,
      crlf_lines(message.body));
}

base::Status send_mail(const MailRelaySettings& settings, const MailMessage& message) {
  RelayConnection connection(settings, {std::chrono::seconds(20), std::chrono::seconds(120)});
  CURL* curl = connection.handle();
  if (!curl) return base::make_error("mail to {}: curl could not start", message.to);
  const std::string text = mail_text(settings, message, base::clock().now_unix_secs());
  Reader reader{text, &connection, settings.user.has_value()};
  const std::string from = "<" + settings.from + ">";
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + message.to + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_text);
  curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
  // Upload mode is what makes curl send a mail; without it curl would issue an SMTP command about
  // the recipient instead.
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  const CURLcode code = curl_easy_perform(curl);
  // Curl keeps only a pointer to this list, so it may be freed only after the transfer has ended.
  curl_slist_free_all(recipients);
  // read_text() is the callback that aborts, so this code means the missing login and gets its own
  // message.
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return base::make_error("mail to {} through {}: the relay offers no login, but --smtp-user {} is set",
                            message.to, settings.url, settings.user.value_or(""));
  if (code != CURLE_OK)
    return base::make_error("mail to {} through {}: {}", message.to, settings.url, connection.reason(code));
  return base::ok_status();
}

MailRelay::MailRelay(MailRelaySettings settings)
    : settings_(std::move(settings)), sender_([this] { run(); }) {}

MailRelay::~MailRelay() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so the sender cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  cv_.notify_all();
  // Waits until run() has worked off what is still queued; each mail may take up to its 120-second
  // limit.
  sender_.join();
}

void MailRelay::post(MailMessage message) {
  {
    std::lock_guard lock(mu_);
    if (queue_.size() >= kMaxQueued) {
      base::diag("local-backend", "mail queue full: a sign-in mail was dropped");
      return;
    }
    queue_.push_back(std::move(message));
  }
  cv_.notify_one();
}

void MailRelay::run() {
  while (true) {
    MailMessage message;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Tests the queue and not the flag: after a stop, remaining messages are still sent before
      // the thread ends.
      if (queue_.empty()) return;
      message = std::move(queue_.front());
      queue_.pop_front();
    }
    // A failed message is logged and not queued again; the loop goes on with the next one.
    if (auto sent = send_mail(settings_, message); !sent)
      base::diag("local-backend", "{}", sent.error().chain());
    else
      base::diag("local-backend", "sign-in mail sent to {}", message.to);
  }
}

}  // namespace localbackend
