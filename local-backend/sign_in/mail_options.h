#pragma once
// The options that give a team backend its mail relay and its allow-list:
//   --smtp-url smtp://HOST:PORT | smtps://HOST:PORT   --smtp-from ADDRESS
//   [--smtp-user NAME --smtp-password-file FILE] [--smtp-ca-file FILE]
//   --sign-in-allow FILE
// The password is read from its file, never given on the command line.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "deployment/deployment_options.h"
#include "sign_in/allow_list.h"
#include "sign_in/link_limits.h"
#include "sign_in/mail_relay.h"

namespace localbackend {

struct MailOptions {
  std::optional<std::string> url;
  std::optional<std::string> from;
  std::optional<std::string> user;
  std::optional<std::string> password_file;
  std::optional<std::string> ca_file;
  std::optional<std::string> allow_file;

  OptionUse take(std::string_view name, std::string_view value);
  bool relay_named() const { return url.has_value(); }
};

// What sign-in by mail needs at run time.
struct SignInMail {
  std::unique_ptr<MailRelay> relay;
  AllowList allow;
  std::unique_ptr<LinkRequestLimits> limits = std::make_unique<LinkRequestLimits>();
};

// Reads the key and allow-list files, then checks the relay (relay_check.h);
// nothing when no relay is named. The error is one line naming the option
// and the file, or --smtp-url and what the relay did.
base::Result<std::optional<SignInMail>> open_sign_in_mail(const MailOptions& options);

}  // namespace localbackend
