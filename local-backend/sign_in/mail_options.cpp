/*
 * Collects the mail options one by one, then checks them together and builds what sign-in by mail
 * runs on. Opening goes from cheap to costly: the combination of options, then the files, then the
 * relay itself, and the first fault ends it with an error. Having no mail option at all is a valid
 * result that holds nothing, which differs from an error.
 */
#include "sign_in/mail_options.h"

#include "access/account_keys.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "sign_in/relay_check.h"

namespace localbackend {
namespace {

bool relay_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("smtp://")) rest = url.substr(7);
  else if (url.starts_with("smtps://")) rest = url.substr(8);
  else return false;
  return !rest.empty() && rest.find_first_of("/?#@ ") == std::string_view::npos &&
         std::ranges::all_of(rest, [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

// A small file of the admin's, as text: the reason names option and file.
base::Result<std::string> read_option_file(std::string_view option, const std::string& file) {
  auto text = base::read_file(file, 1 << 20);
  if (!text) return base::make_error("{} {}: {}", option, file, text.error().chain());
  return *std::move(text);
}

}  // namespace

OptionUse MailOptions::take(std::string_view name, std::string_view value) {
  std::optional<std::string>* slot = nullptr;
  if (name == "--smtp-url") slot = &url;
  else if (name == "--smtp-from") slot = &from;
  else if (name == "--smtp-user") slot = &user;
  else if (name == "--smtp-password-file") slot = &password_file;
  else if (name == "--smtp-ca-file") slot = &ca_file;
  else if (name == "--sign-in-allow") slot = &allow_file;
  else return OptionUse::NotOurs;
  // An empty value leaves the field as it was; a repeated option replaces the earlier value.
  if (value.empty()) return OptionUse::Bad;
  *slot = std::string(value);
  return OptionUse::Taken;
}

base::Result<std::optional<SignInMail>> open_sign_in_mail(const MailOptions& options) {
  if (!options.url) {
    if (options.from || options.user || options.password_file || options.ca_file || options.allow_file)
      return base::make_error("--smtp-from, --smtp-user, --smtp-password-file, --smtp-ca-file and "
                              "--sign-in-allow need --smtp-url");
    return std::optional<SignInMail>();
  }
  if (!relay_url(*options.url))
    return base::make_error("--smtp-url {} is not smtp://HOST:PORT or smtps://HOST:PORT", *options.url);
  if (!options.from || !is_acceptable_sign_in_address(*options.from))
    return base::make_error("--smtp-url needs --smtp-from with the address mails leave from");
  if (!options.allow_file)
    return base::make_error("--smtp-url needs --sign-in-allow FILE: the addresses and domains that may sign in");
  // Both or neither: a relay without a login is allowed, half a login is not.
  if (options.user.has_value() != options.password_file.has_value())
    return base::make_error("--smtp-user and --smtp-password-file go together");
  MailRelaySettings settings{*options.url, *options.from, options.user, std::nullopt, options.ca_file};
  if (options.password_file) {
    auto key = read_option_file("--smtp-password-file", *options.password_file);
    if (!key) return key.error();
    // Only the first line counts, without its line end, so a file saved with CRLF gives the same
    // password as one without. The view points into `key`, so the setting takes a copy.
    std::string_view line = *key;
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty())
      return base::make_error("--smtp-password-file {}: the first line is empty", *options.password_file);
    settings.password = std::string(line);
  }
  if (options.ca_file) {
    // Read only to report an unreadable file here; the settings carry the path, not this text.
    auto ca = read_option_file("--smtp-ca-file", *options.ca_file);
    if (!ca) return ca.error();
  }
  auto text = read_option_file("--sign-in-allow", *options.allow_file);
  if (!text) return text.error();
  auto allow = AllowList::parse(*text);
  if (!allow) return base::make_error("--sign-in-allow {}: {}", *options.allow_file, allow.error().message());
  if (allow->empty())
    return base::make_error("--sign-in-allow {}: names no address or domain", *options.allow_file);
  if (auto relay = check_relay(settings); !relay) return relay.error();
  base::diag("local-backend", "the mail relay {} answered{}", settings.url,
             settings.user ? fmt::format(" and took the login of {}", *settings.user) : std::string());
  // `settings` is moved from here, so the relay check and the log line above must come first.
  SignInMail mail{std::make_unique<MailRelay>(std::move(settings)), *std::move(allow)};
  return std::optional<SignInMail>(std::move(mail));
}

}  // namespace localbackend
