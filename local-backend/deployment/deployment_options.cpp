/*
 * Reads the options that decide where the backend listens, how clients address it and where
 * objects live, checks them and builds addresses from them. take_deployment_option fills a
 * DeploymentOptions one option at a time and judges each value alone; deployment_refusal and
 * ports_refusal then judge values together and explain a combination that cannot run. The text
 * helpers reduce a URL to its bare host, without IPv6 brackets, which is the form the loopback
 * test needs; public_base puts the brackets back.
 */
#include "deployment/deployment_options.h"

#include <arpa/inet.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/encoding.h"

namespace localbackend {
namespace {

bool is_wildcard(std::string_view address) { return address == "0.0.0.0" || address == "::"; }

std::string url_host(std::string_view address) {
  // A colon marks an IPv6 literal, which needs brackets so that the port's colon stands apart:
  // "::1" becomes "[::1]".
  return address.find(':') != std::string_view::npos ? fmt::format("[{}]", address)
                                                     : std::string(address);
}

bool is_base_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("http://")) rest = url.substr(7);
  else if (url.starts_with("https://")) rest = url.substr(8);
  else return false;
  if (rest.empty() || rest.find_first_of("/?# ") != std::string_view::npos) return false;
  return std::ranges::all_of(rest, [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

OptionUse take_deployment_option(std::string_view name, std::string_view value,
                                 DeploymentOptions& options) {
  if (name == "--listen") {
    if (value.empty()) return OptionUse::Bad;
    options.listen = std::string(value);
  } else if (name == "--public-url") {
    while (value.ends_with('/')) value.remove_suffix(1);
    if (!is_base_url(value)) return OptionUse::Bad;
    options.public_url = std::string(value);
  } else if (name == "--objects") {
    options.objects = std::string(value);
  } else if (name == "--put-address-s" || name == "--get-address-s") {
    const bool put = name == "--put-address-s";
    const std::int64_t most = put ? kDefaultAddressLifetimes.put_secs : kDefaultAddressLifetimes.get_secs;
    auto secs = base::parse_uint(value);
    // The default is also the maximum, so the option can only shorten a lifetime. Comparing
    // unsigned, before the cast to a signed type, refuses a huge number instead of letting it turn
    // negative.
    if (!secs || *secs < 1 || *secs > static_cast<std::uint64_t>(most)) return OptionUse::Bad;
    (put ? options.address_lifetimes.put_secs : options.address_lifetimes.get_secs) =
        static_cast<std::int64_t>(*secs);
  } else if (name == "--realtime-port") {
    auto port = base::parse_uint(value);
    // 0 is refused here: it is the field's own default and stands for the port after the
    // backend's.
    if (!port || *port < 1 || *port > 65535) return OptionUse::Bad;
    options.realtime_port = static_cast<int>(*port);
  } else {
    return OptionUse::NotOurs;
  }
  return OptionUse::Taken;
}

std::string deployment_option_rule(std::string_view name) {
  if (name == "--listen") return "an IP address to listen on";
  if (name == "--public-url") return "an address http(s)://HOST[:PORT] without a path";
  if (name == "--put-address-s")
    return fmt::format("whole seconds from 1 to {}", kDefaultAddressLifetimes.put_secs);
  if (name == "--get-address-s")
    return fmt::format("whole seconds from 1 to {}", kDefaultAddressLifetimes.get_secs);
  if (name == "--realtime-port") return "a port from 1 to 65535";
  return "";
}

std::string host_of_url(std::string_view url) {
  std::string_view host = url;
  if (auto scheme = host.find("://"); scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
  host = host.substr(0, host.find('/'));
  if (host.starts_with('[')) return std::string(host.substr(1, host.find(']') - 1));
  return std::string(host.substr(0, host.find(':')));
}

std::string reached_host(const DeploymentOptions& options) {
  return options.public_url ? host_of_url(*options.public_url) : options.listen;
}

bool is_loopback_address(std::string_view address) {
  if (address == "localhost") return true;
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<std::string> deployment_refusal(const DeploymentOptions& options, bool tls) {
  in6_addr any{};
  // Comes first because is_loopback_address is also false for malformed text, which would
  // otherwise get the message about TLS. Only the parse result matters; the bytes written to `any`
  // are not used.
  if (options.listen != "localhost" && inet_pton(AF_INET, options.listen.c_str(), &any) != 1 &&
      inet_pton(AF_INET6, options.listen.c_str(), &any) != 1)
    return fmt::format("--listen {} is not an IP address", options.listen);
  if (!is_loopback_address(options.listen) && !tls)
    return fmt::format(
        "--listen {} is outside loopback: give --tls-cert and --tls-key, so that sign-ins and "
        "device tokens never cross the network in the clear",
        options.listen);
  if (is_wildcard(options.listen) && !options.public_url)
    return fmt::format("--listen {} needs --public-url: the links the backend hands out must name "
                       "an address its clients reach",
                       options.listen);
  if (options.objects && !options.objects->starts_with("s3://"))
    return fmt::format("--objects {} is not s3://BUCKET", *options.objects);
  return std::nullopt;
}

std::optional<std::string> ports_refusal(const DeploymentOptions& options, int port) {
  // Without the test for 0, a port of 0 would equal the unset realtime_port and be refused as a
  // clash.
  if (port == 0 || options.realtime_port != port) return std::nullopt;
  return fmt::format("--realtime-port {} is the backend's own --port: the realtime service needs a port "
                     "of its own (without the option it takes the next one)",
                     port);
}

std::optional<std::string> unreachable_engine_warning(const DeploymentOptions& options,
                                                      const std::optional<std::string>& s3_endpoint) {
  if (!options.objects || !s3_endpoint || is_loopback_address(options.listen)) return std::nullopt;
  if (!is_loopback_address(host_of_url(*s3_endpoint))) return std::nullopt;
  return fmt::format("warning: --listen {} faces the network, but the S3 engine's endpoint "
                     "TESSARVOLDE_S3_ENDPOINT ({}) is on loopback: no other machine can reach it "
                     "to move a file",
                     options.listen, *s3_endpoint);
}

std::string public_base(const DeploymentOptions& options, bool tls, int port) {
  // Returned without `port`: a public URL carries its own port or relies on its scheme's default.
  if (options.public_url) return *options.public_url;
  return fmt::format("{}://{}:{}", tls ? "https" : "http", url_host(options.listen), port);
}

std::string with_port(std::string_view base, int port) {
  const auto scheme_end = base.find("://");
  // `base` must hold "://", as a checked public URL and the address public_base builds both do.
  std::string_view host = base.substr(scheme_end + 3);
  // The port after the host: after the closing bracket of an IPv6 literal.
  const auto bracket = host.rfind(']');
  const auto colon = host.rfind(':');
  // A colon inside the brackets belongs to the address: "[::1]" has its last colon at 2 and its
  // bracket at 4, so nothing is cut, while "host:8443" loses ":8443".
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
    host = host.substr(0, colon);
  return fmt::format("{}{}:{}", base.substr(0, scheme_end + 3), host, port);
}

}  // namespace localbackend
