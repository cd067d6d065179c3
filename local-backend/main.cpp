// tessarvolde-local-backend [--port N] [--state DIR] [--tls-cert FILE --tls-key FILE]
//                           [model server options, model_server/settings.h]
//                           [--listen ADDRESS] [--public-url URL] [--objects s3://BUCKET]
//                           [--realtime-port N] [--put-address-s S] [--get-address-s S]
//                           [--transcribe-cores N]
//                           [mail relay options, sign_in/mail_options.h]
//
// Prints its base URL on the first line of standard output once it listens,
// so that a caller who asked for port 0 learns the port it got.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/encoding.h"
#include "base/log.h"
#include "deployment/deployment_options.h"
#include "builtin_features/builtin_features.h"
#include "model_server/registry.h"
#include "model_server/route_hooks.h"
#include "deployment/object_engine.h"
#include "server.h"
#include "serving/growing_pool.h"
#include "serving/request_bodies.h"
#include "serving/stamped_log.h"
#include "serving/tls_files.h"
#include "sign_in/mail_options.h"
#include "transcription/transcribe_routes.h"

namespace {

struct Options {
  int port = 8787;
  std::filesystem::path state_dir = "local-backend-state";
  std::optional<std::string> tls_cert;
  std::optional<std::string> tls_key;
  localbackend::ModelServerOptions models;
  localbackend::DeploymentOptions deployment;
  localbackend::MailOptions mail;
  localbackend::TranscribeSettings transcription;
};

// Workers at most: one per open connection (idle ones included), so that
// many idle connections leave workers for new requests.
constexpr std::size_t kMaxWorkers = 1024;
// The queue of connections not yet accepted; the library's own is 5, which
// a few dozen connections at once overflow into the clients' SYN retries.
constexpr int kListenBacklog = 1024;
// The socket the server listens on, seen by the socket options, so that
// its backlog can be raised once the library has made it listen.
int g_listen_socket = -1;

constexpr const char* kUsage =
    "usage: tessarvolde-local-backend [--port N] [--state DIR] [--tls-cert FILE --tls-key FILE]\n"
    "       [--llm-url URL --llm-model NAME --llm-key-file FILE]\n"
    "       [--speech-url URL --speech-model NAME --speech-key-file FILE]\n"
    "       [--llm-timeout-s S] [--llm-idle-s S]\n"
    "       [--listen ADDRESS] [--public-url URL] [--objects s3://BUCKET]\n"
    "       [--realtime-port N] [--put-address-s S] [--get-address-s S]\n"
    "       [--transcribe-cores N]\n"
    "       [--smtp-url smtp://HOST:PORT|smtps://HOST:PORT --smtp-from ADDRESS\n"
    "        [--smtp-user NAME --smtp-password-file FILE] [--smtp-ca-file FILE]\n"
    "        --sign-in-allow FILE]\n";

// The options, or the one line that says which one is wrong and what it
// takes ("--put-address-s 0: whole seconds from 1 to 900").
base::Result<Options> parse_args(int argc, char** argv) {
  Options opts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return base::make_error("{} needs a value", arg);
    std::string value = argv[++i];
    if (arg == "--port") {
      auto port = base::parse_uint(value);
      if (!port || *port > 65535) return base::make_error("--port {}: a port from 0 to 65535 (0: any free one)", value);
      opts.port = static_cast<int>(*port);
    } else if (arg == "--state") {
      opts.state_dir = value;
    } else if (arg == "--tls-cert") {
      opts.tls_cert = value;
    } else if (arg == "--tls-key") {
      opts.tls_key = value;
    } else if (arg == "--transcribe-cores") {
      // At most the machine's cores; fewer leaves some to the rest of it.
      auto cores = base::parse_uint(value);
      if (!cores || *cores < 1 || *cores > 1024)
        return base::make_error("--transcribe-cores {}: a number of cores from 1 to 1024", value);
      opts.transcription.cores = static_cast<int>(*cores);
    } else if (auto use = localbackend::take_deployment_option(arg, value, opts.deployment);
               use != localbackend::OptionUse::NotOurs) {
      if (use == localbackend::OptionUse::Bad)
        return base::make_error("{} {}: {}", arg, value, localbackend::deployment_option_rule(arg));
    } else if (auto mail = opts.mail.take(arg, value); mail != localbackend::OptionUse::NotOurs) {
      if (mail == localbackend::OptionUse::Bad) return base::make_error("{} needs a value", arg);
    } else if (!opts.models.take(arg, value)) {
      return base::make_error("unknown option {} (--help lists them)", arg);
    }
  }
  return opts;
}

// Without port sharing: the library's default adds SO_REUSEPORT, with which a
// second backend (a leftover of an earlier run) binds the same port and the
// kernel splits requests between the two, so a link recorded by one is
// claimed at the other. SO_REUSEADDR alone only lets a restart take a port
// whose old connections linger in TIME_WAIT.
void exclusive_socket_options(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  g_listen_socket = sock;
}

// Whether another socket holds 127.0.0.1:`port`, for a clear message when the
// server could not bind (the library does not say why).
bool port_in_use(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return false;
  exclusive_socket_options(sock);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool in_use =
      ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EADDRINUSE;
  ::close(sock);
  return in_use;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  localbackend::stamp_log_lines();
  auto opts = parse_args(argc, argv);
  if (!opts) {
    base::diag("local-backend", "{}", opts.error().message());
    return 2;
  }
  if (opts->tls_cert.has_value() != opts->tls_key.has_value()) {
    base::diag("local-backend", "{}",
               opts->tls_cert ? fmt::format("--tls-cert {} needs --tls-key FILE", *opts->tls_cert)
                              : fmt::format("--tls-key {} needs --tls-cert FILE", *opts->tls_key));
    return 2;
  }
  if (opts->tls_cert) {
    if (auto refusal = localbackend::tls_files_refusal(*opts->tls_cert, *opts->tls_key)) {
      base::diag("local-backend", "{}", *refusal);
      return 2;
    }
  }
  if (auto refusal = localbackend::deployment_refusal(opts->deployment, opts->tls_cert.has_value())) {
    base::diag("local-backend", "{}", *refusal);
    return 2;
  }
  if (auto refusal = localbackend::ports_refusal(opts->deployment, opts->port)) {
    base::diag("local-backend", "{}", *refusal);
    return 2;
  }
  // Off loopback a certificate that names another host fails every
  // client; on loopback the one user may know better (a name in /etc/hosts).
  if (opts->tls_cert) {
    if (auto mismatch = localbackend::certificate_host_refusal(*opts->tls_cert,
                                                               localbackend::reached_host(opts->deployment))) {
      if (!localbackend::is_loopback_address(opts->deployment.listen)) {
        base::diag("local-backend", "{}", *mismatch);
        return 2;
      }
      base::diag("local-backend", "warning: {}", *mismatch);
    }
  }
  auto sign_in_mail = localbackend::open_sign_in_mail(opts->mail);
  if (!sign_in_mail) {
    base::diag("local-backend", "{}", sign_in_mail.error().chain());
    return 2;
  }
  auto model_settings = opts->models.resolve();
  if (!model_settings) {
    base::diag("local-backend", "{}", model_settings.error().message());
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(opts->state_dir, ec);
  if (ec) {
    base::diag("local-backend", "cannot create state folder {}: {}", opts->state_dir.string(),
               ec.message());
    return 1;
  }

  // Termination signals are taken by one thread that stops the server cleanly.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<httplib::Server> server;
  if (opts->tls_cert) {
    server = std::make_unique<httplib::SSLServer>(opts->tls_cert->c_str(), opts->tls_key->c_str());
  } else {
    server = std::make_unique<httplib::Server>();
  }
  if (!server->is_valid()) {
    base::diag("local-backend", "cannot load the TLS certificate or key");
    return 1;
  }

  server->set_socket_options(exclusive_socket_options);
  // A named model server may hold a call for minutes, and every open
  // connection holds a worker: workers are started as connections need them.
  server->new_task_queue = [] { return new localbackend::GrowingPool(kMaxWorkers); };
  // A body longer than any route takes is refused before it is read.
  server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    auto refusal = localbackend::body_refusal(req.path, req.headers);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    localbackend::send_error(res, refusal->status, refusal->reason);
    return httplib::Server::HandlerResponse::Handled;
  });
  // An idle or silent connection is let go after five seconds, which also
  // bounds how long a stop waits on the connections it still serves.
  server->set_keep_alive_timeout(5);
  server->set_read_timeout(5, 0);
  const std::string host =
      opts->deployment.listen == "localhost" ? "127.0.0.1" : opts->deployment.listen;
  int port = opts->port == 0 ? server->bind_to_any_port(host)
                             : (server->bind_to_port(host, opts->port) ? opts->port : -1);
  if (port <= 0 && opts->port != 0 && port_in_use(opts->port)) {
    base::diag("local-backend", "port {} is already in use", opts->port);
    return 1;
  }
  if (port <= 0) {
    base::diag("local-backend", "cannot listen on {}:{}", host, opts->port);
    return 1;
  }
  if (g_listen_socket >= 0) ::listen(g_listen_socket, kListenBacklog);
  const std::string base_url =
      localbackend::public_base(opts->deployment, opts->tls_cert.has_value(), port);

  localbackend::Store store(opts->state_dir);
  std::mutex store_mu;
  localbackend::Control control;
  auto objects = localbackend::open_object_engine(opts->deployment, opts->state_dir, base_url,
                                                  localbackend::process_environment());
  if (!objects) {
    base::diag("local-backend", "{}", objects.error().chain());
    return 1;
  }
  if (auto warning = localbackend::unreachable_engine_warning(
          opts->deployment, localbackend::process_environment()("TESSARVOLDE_S3_ENDPOINT")))
    base::diag("local-backend", "{}", *warning);
  // Said once the backend is sure to start: a refusal stays its only line.
  localbackend::model_servers().configure(std::move(*model_settings));
  localbackend::WorkspaceRecords workspaces(opts->state_dir);
  std::optional<localbackend::RealtimeChannel::Tls> realtime_tls;
  if (opts->tls_cert) realtime_tls = localbackend::RealtimeChannel::Tls{*opts->tls_cert, *opts->tls_key};
  // The routes of this machine alone stay on only for a single user's
  // backend: on loopback, without a mail relay. Only there does the
  // realtime service keep a log of its connections for them.
  const bool local_tools = localbackend::is_loopback_address(opts->deployment.listen) && !*sign_in_mail;
  localbackend::RealtimeChannel realtime(realtime_tls, {.keep_log = local_tools});
  // Beyond loopback a fixed port, which a firewall can allow: the one named,
  // or the one after the backend's own (any free one when the backend took
  // any). On loopback no firewall stands between, and a port chosen ahead
  // could be one another program on this machine has just picked for itself.
  const bool fixed_by_default = !localbackend::is_loopback_address(opts->deployment.listen);
  const int realtime_port = opts->deployment.realtime_port != 0     ? opts->deployment.realtime_port
                            : opts->port == 0 || !fixed_by_default ? 0
                                                                    : port + 1;
  auto realtime_url = realtime.start(host, realtime_port);
  // The port after the backend's was only a default: when something else
  // holds it, any free one serves a single machine, and the line says how
  // to fix one for a firewall.
  if (!realtime_url && opts->deployment.realtime_port == 0 && realtime_port != 0) {
    realtime_url = realtime.start(host, 0);
    if (realtime_url)
      base::diag("local-backend", "warning: the realtime service took {} instead; name a free port with --realtime-port",
                 *realtime_url);
  }
  if (!realtime_url) return 1;
  if (opts->deployment.public_url)
    realtime_url = localbackend::with_port(
        base_url, std::stoi(realtime_url->substr(realtime_url->rfind(':') + 1)));
  localbackend::Context ctx{store,          store_mu,       control,  base_url,
                            *objects->store, objects->folder, workspaces, realtime,
                            *realtime_url};
  ctx.local_tools = local_tools;
  if (*sign_in_mail) ctx.sign_in_mail = &**sign_in_mail;
  if (!ctx.local_tools && !ctx.sign_in_mail)
    base::diag("local-backend",
               "warning: --listen {} without --smtp-url: sign-in links go nowhere, nobody can sign in",
               opts->deployment.listen);
  localbackend::Router router;
  localbackend::add_auth_routes(router);
  localbackend::add_device_routes(router);
  localbackend::add_chat_routes(router);
  localbackend::add_sync_routes(router);
  localbackend::add_workspace_routes(router);
  localbackend::add_realtime_routes(router);
  localbackend::add_object_routes(router, *server, ctx);
  localbackend::add_control_routes(router);
  localbackend::add_social_routes(router, opts->state_dir);
  localbackend::add_analytics_routes(router);
  localbackend::add_update_routes(router, opts->state_dir / "releases");
  localbackend::add_youtube_routes(router);
  localbackend::add_llm_control_routes(router);
  localbackend::add_grok_fill_routes(router);
  localbackend::add_model_server_routes(router);
  auto transcribe = localbackend::add_transcribe_routes(router, ctx, opts->state_dir, opts->transcription);
  localbackend::install(*server, router, ctx);

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    control.shutdown();
    server->stop();
  });
  stopper.detach();

  std::cout << base_url << std::endl;
  base::diag("local-backend", "listening on {} (state in {})", base_url, opts->state_dir.string());
  server->listen_after_bind();
  control.shutdown();
  return 0;
}
