#pragma once
// The options that make one backend a team's: where it listens, the address
// its clients reach it by, and the engine its objects live on. Kept apart
// from the other options so that each set stays readable on its own.

#include <optional>
#include <string>
#include <string_view>

#include "objects/object_store.h"

namespace localbackend {

struct DeploymentOptions {
  std::string listen = "127.0.0.1";
  // The address clients reach the backend by, for the links it hands out.
  std::optional<std::string> public_url;
  // "s3://bucket"; none keeps the objects in the state folder.
  std::optional<std::string> objects;
  // --put-address-s / --get-address-s: signed addresses' lives, at most the defaults.
  AddressLifetimes address_lifetimes;
  // --realtime-port: the realtime service's port (0: the backend's port + 1).
  int realtime_port = 0;
};

enum class OptionUse { NotOurs, Taken, Bad };

// Takes `--name value` when it is one of these options.
OptionUse take_deployment_option(std::string_view name, std::string_view value,
                                 DeploymentOptions& options);

// What option `name` takes, for the line that refuses a bad value ("whole
// seconds from 1 to 900"); empty for an option that is not one of these.
std::string deployment_option_rule(std::string_view name);

// The host of "scheme://host[:port][/...]", an IPv6 literal without its
// brackets.
std::string host_of_url(std::string_view url);

// The host clients reach the backend by: --public-url's, else --listen.
std::string reached_host(const DeploymentOptions& options);

// 127.0.0.0/8, ::1 and "localhost".
bool is_loopback_address(std::string_view address);

// Why these options cannot run, in one line; nothing when they can.
std::optional<std::string> deployment_refusal(const DeploymentOptions& options, bool tls);

// Why the backend's --port `port` and the realtime service's port cannot
// both be had, in one line; nothing when they can.
std::optional<std::string> ports_refusal(const DeploymentOptions& options, int port);

// A warning for a backend that listens beyond loopback while the engine's
// endpoint (`s3_endpoint`, when --objects names one) is on loopback: no
// other machine can move a file. Nothing otherwise.
std::optional<std::string> unreachable_engine_warning(const DeploymentOptions& options,
                                                      const std::optional<std::string>& s3_endpoint);

// The base of every address the backend hands out.
std::string public_base(const DeploymentOptions& options, bool tls, int port);

// The scheme and host of a base address, with `port` instead of its own.
std::string with_port(std::string_view base, int port);

}  // namespace localbackend
