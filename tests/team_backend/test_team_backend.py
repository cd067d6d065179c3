"""A team's backend as its admin sets it up: on an address beyond loopback
with TLS from a team CA, its objects on the one-machine Ceph's gateway,
sign-in links mailed through a real SMTP server (aiosmtpd, STARTTLS with a
certificate of the team CA, a user and a password) to the addresses an
allow-list names.

The network is one the test makes itself: a network namespace joined to this
machine by a veth pair on a private /30 nothing else here uses. The backend
listens on the machine's end; every request to it comes from the network's
side, made by a helper (network_side.py) running inside the namespace. The
backend still reaches the gateway and the relay on loopback, and so do the
requests to the engine's signed addresses. Needs root for the namespace;
skipped where one cannot be made.

Run by CTest with the run's shared gateway (TV_S3_GATEWAY_ENV) and the
backend (TV_LOCAL_BACKEND)."""

import json
import os
import re
import secrets
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import uuid

import pytest
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from team_certificates import make_certificates

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
ALLOWED = "ana@team.example"
# Allowed by its domain.
ALSO_ALLOWED = "bo@crew.example"
PASSWORD = "relay-" + secrets.token_hex(12)
# Short lives, so that a lapse is seen within seconds.
ADDRESS_SECS = 3


class NetworkSide:
    """Asks the helper inside the test network to make a request."""

    def __init__(self, network, ca):
        self.proc = subprocess.Popen(["ip", "netns", "exec", network.namespace, sys.executable,
                                      os.path.join(HERE, "network_side.py"), network.address, ca],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, op, **args):
        self.proc.stdin.write(json.dumps(dict(op=op, **args)) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        assert line, "the helper inside the test network has gone"
        answer = json.loads(line)
        assert "error" not in answer, answer["error"]
        return answer

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def free_port(host):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def gateway_settings():
    path = os.environ.get("TV_S3_GATEWAY_ENV")
    if not path or not os.path.exists(path):
        return None
    values = dict(line.split("=", 1) for line in open(path).read().splitlines() if "=" in line)
    return None if "SKIP_REASON" in values else values


class Mailbox:
    """What the SMTP server received, and who logged in to it."""

    def __init__(self):
        self.lock = threading.Lock()
        self.messages = []  # (recipients, text)
        self.logins = []

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.messages.append((list(envelope.rcpt_tos), envelope.content.decode("utf-8", "replace")))
        return "250 OK"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == b"tessarvolde" and auth_data.password == PASSWORD.encode()
        with self.lock:
            self.logins.append(ok)
        return AuthResult(success=ok)

    def count_for(self, recipient):
        with self.lock:
            return sum(recipient in to for to, _ in self.messages)

    def wait_for(self, recipient, seen=0, seconds=20):
        """The text of the first mail to `recipient` after the `seen` ones."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                texts = [text for to, text in self.messages if recipient in to]
            if len(texts) > seen:
                return texts[seen]
            time.sleep(0.05)
        raise AssertionError(f"no new mail for {recipient} within {seconds} s")

    def recipients(self):
        with self.lock:
            return [r for to, _ in self.messages for r in to]


class TeamBackend:
    def __init__(self, folder, address, port, certificates, gateway, smtp_port, network_side):
        self.address, self.port, self.network_side = address, port, network_side
        self.ca, (cert, key), _ = certificates
        password_file = os.path.join(folder, "smtp-password")
        with open(password_file, "w") as f:
            f.write(PASSWORD + "\n")
        allow = os.path.join(folder, "allow")
        with open(allow, "w") as f:
            f.write(f"# who may sign in\n{ALLOWED}\n@crew.example\n")
        self.argv = [os.environ["TV_LOCAL_BACKEND"], "--port", str(port), "--state", os.path.join(folder, "state"),
                     "--listen", address, "--tls-cert", cert, "--tls-key", key,
                     "--objects", "s3://team-" + uuid.uuid4().hex[:12],
                     "--smtp-url", f"smtp://127.0.0.1:{smtp_port}", "--smtp-from", "tessarvolde@team.example",
                     "--smtp-user", "tessarvolde", "--smtp-password-file", password_file,
                     "--smtp-ca-file", self.ca,
                     "--sign-in-allow", allow,
                     "--put-address-s", str(ADDRESS_SECS), "--get-address-s", str(ADDRESS_SECS)]
        self.env = dict(os.environ, **{k: v for k, v in gateway.items() if k.startswith("TESSARVOLDE_S3_")})
        self.log = []
        self.start()

    def start(self):
        self.log = []
        self.proc = subprocess.Popen(self.argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        self.url = self.proc.stdout.readline().strip()
        assert self.url == f"https://{self.address}:{self.port}", self.url
        threading.Thread(target=lambda: self.log.extend(self.proc.stderr), daemon=True).start()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)

    def request(self, method, path, body=None, token=None, hardware="hw-a", headers=None):
        """Made from the network's side: its status and body."""
        sent = dict(headers or {})
        if body is not None:
            sent["Content-Type"] = "application/json"
            body = json.dumps(body)
        if token:
            sent["Authorization"] = "Bearer " + token
            sent["X-Device-UUID"] = hardware
        reply = self.network_side.ask("request", port=self.port, method=method, path=path, body=body, headers=sent)
        return reply["status"], reply["text"]

    def api(self, path, body, token):
        status, text = self.request("POST", path, body, token)
        return status, (json.loads(text) if text.startswith(("{", "[")) else text)


@pytest.fixture(scope="module")
def team(tmp_path_factory, network):
    gateway = gateway_settings()
    if not gateway:
        pytest.skip("no S3 gateway in this run (CTest's s3_gateway fixture starts one)")
    address = network.address
    folder = str(tmp_path_factory.mktemp("team"))
    mailbox = Mailbox()
    smtp_port = free_port("127.0.0.1")
    certificates = make_certificates(folder, address)
    # The relay takes nothing before STARTTLS, and a login only after it.
    relay_tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    relay_tls.load_cert_chain(*certificates[2])
    relay = Controller(mailbox, hostname="127.0.0.1", port=smtp_port, authenticator=mailbox.authenticate,
                       auth_required=True, tls_context=relay_tls, require_starttls=True)
    relay.start()
    network_side = NetworkSide(network, certificates[0])
    try:
        backend = TeamBackend(folder, address, free_port(address), certificates, gateway, smtp_port, network_side)
        yield backend, mailbox, gateway
        backend.stop()
    finally:
        network_side.close()
        relay.stop()


def ask_for_link(backend, address):
    return backend.request("POST", "/api/auth/magic-link", {"email": address})


def sign_in(backend, mailbox, address, hardware):
    seen = mailbox.count_for(address)
    assert ask_for_link(backend, address)[0] == 200
    mail = mailbox.wait_for(address, seen)
    link = re.search(r"https://\S+/auth/magic/\S+", mail).group(0)
    assert link.startswith(backend.url + "/auth/magic/"), link
    status, page = backend.request("GET", link[len(backend.url):])
    assert status == 200, page
    code = re.search(r"claim_code=([^\"&<]+)", page).group(1)
    status, claimed = backend.api("/api/devices/claim",
                                  {"claim_code": code, "hardware_uuid": hardware, "device_name": "test"}, None)
    assert status == 200, claimed
    assert claimed["email"] == address
    # A link signs in once.
    assert backend.api("/api/devices/claim", {"claim_code": code, "hardware_uuid": hardware}, None)[0] == 400
    return claimed["device_token"]


def engine(method, url, headers=None, data=None):
    """A request to a signed address of the engine: its status and body."""
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=30) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def test_a_link_arrives_by_mail_only_for_an_allowed_address_and_signs_in(team):
    backend, mailbox, _ = team
    refused = ask_for_link(backend, "eve@elsewhere.example")
    # The answer does not tell an address the list names from one it does not.
    assert refused == ask_for_link(backend, ALLOWED) == (200, '{"ok":true}')
    assert sign_in(backend, mailbox, ALLOWED, "hw-a")
    assert sign_in(backend, mailbox, ALSO_ALLOWED, "hw-b")
    assert "eve@elsewhere.example" not in mailbox.recipients()
    assert mailbox.logins and all(mailbox.logins)
    # An address holding a separator is refused outright.
    assert ask_for_link(backend, ALLOWED + "/3f1e9a52-6a0c-4b8e-9d2f-2c4b7e1a9d10")[0] == 400


def test_this_machines_routes_are_refused_from_the_network(team):
    backend, mailbox, _ = team
    seen = mailbox.count_for(ALLOWED)
    ask_for_link(backend, ALLOWED)
    mailbox.wait_for(ALLOWED, seen)
    for method, path, body in [("GET", "/_control/requests", None), ("GET", "/_control/magic-links", None),
                               ("POST", "/_control/sessions", {"email": ALLOWED, "hardware_uuid": "x"}),
                               ("POST", "/_control/reset", {}),
                               ("POST", "/_control/script", {"method": "GET", "path": "/version.json"}),
                               ("POST", "/_control/release", {"version": "9.9.9", "file": "/etc/passwd"})]:
        assert backend.request(method, path, body)[0] == 404, path
    status, root = backend.request("GET", "/")
    assert status == 200 and "/auth/magic/" not in root and "claim_code" not in root
    for method in ("GET", "POST"):
        status, page = backend.request(method, "/api/auth/google-desktop",
                                       headers={"Content-Type": "application/x-www-form-urlencoded"})
        assert status == 403 and "This way of signing in is off on this server" in page
    assert "google" not in backend.request("GET", "/desktop-login")[1].lower()
    for path in ("/releases/passwd", "/releases/..%2F..%2F..%2Fetc%2Fpasswd", "/releases/../../etc/passwd"):
        assert backend.request("GET", path)[0] == 404, path
    # The feed still names this version only.
    assert json.loads(backend.request("GET", "/version.json")[1])["version"] != "9.9.9"


def test_accounts_are_kept_apart(team):
    backend, mailbox, _ = team
    ana = sign_in(backend, mailbox, ALLOWED, "hw-a")
    bo = sign_in(backend, mailbox, ALSO_ALLOWED, "hw-b")
    theirs = str(uuid.uuid4())
    assert backend.api("/api/workspaces/register", {"workspace_uuid": theirs, "name": "Ana's"}, ana)[0] == 200
    files = [{"relpath": "a.json", "size": 2}]
    for path, body in [("/api/workspaces/sync/list", {"workspace_uuid": theirs}),
                       ("/api/sync/rows", {"workspace_uuid": theirs}),
                       ("/api/workspaces/sync/presign", {"workspace_uuid": theirs, "files": files}),
                       ("/api/workspaces/sync/presign-get", {"workspace_uuid": theirs, "relpaths": ["a.json"]}),
                       ("/api/sync/upsert", {"workspace_uuid": theirs, "files": files}),
                       ("/api/sync/delete-prefix", {"workspace_uuid": theirs, "prefixes": ["a.json"]})]:
        status, _ = backend.request("POST", path, body, bo, hardware="hw-b")
        assert status == 403, path
    unknown = str(uuid.uuid4())
    assert backend.request("POST", "/api/sync/delete-prefix", {"workspace_uuid": unknown, "prefixes": ["a/"]},
                           bo, hardware="hw-b")[0] == 200
    assert backend.request("POST", "/api/workspaces/sync/presign", {"workspace_uuid": unknown, "files": files},
                           bo, hardware="hw-b")[0] == 200
    status, listed = backend.request("POST", "/api/workspaces/list", {}, bo, hardware="hw-b")
    assert status == 200 and unknown not in listed


def test_a_reused_put_address_cannot_change_a_recorded_object_and_addresses_lapse(team):
    backend, mailbox, _ = team
    ana = sign_in(backend, mailbox, ALLOWED, "hw-a")
    workspace = str(uuid.uuid4())
    assert backend.api("/api/workspaces/register", {"workspace_uuid": workspace, "name": "W"}, ana)[0] == 200

    def presign():
        status, reply = backend.api("/api/workspaces/sync/presign", {
            "workspace_uuid": workspace,
            "files": [{"relpath": "notes.json", "size": 2, "content_type": "application/json"}]}, ana)
        assert status == 200, reply
        return reply["uploads"][0]

    def fetch():
        status, reply = backend.api("/api/workspaces/sync/presign-get",
                                    {"workspace_uuid": workspace, "relpaths": ["notes.json"]}, ana)
        assert status == 200, reply
        return reply["downloads"][0]["url"]

    upload = presign()
    assert engine("PUT", upload["url"], upload["headers"], b"{}")[0] == 200
    status, reply = backend.api("/api/sync/upsert",
                                {"workspace_uuid": workspace, "files": [{"relpath": "notes.json", "size": 2}]}, ana)
    assert status == 200 and reply["rows"], reply
    assert engine("PUT", upload["url"], upload["headers"], b"[]")[0] == 412
    assert engine("GET", fetch()) == (200, b"{}")

    # An edit goes through a new address; the addresses made now lapse.
    edit, get_url = presign(), fetch()
    time.sleep(ADDRESS_SECS + 2)  # the engine's own clock must pass their lifetime
    assert engine("PUT", edit["url"], edit["headers"], b"[]")[0] == 403
    assert engine("GET", get_url)[0] == 403
    assert engine("GET", fetch()) == (200, b"{}")


def test_plain_http_on_the_tls_port_gets_nothing(team):
    backend, _, _ = team
    answer = backend.network_side.ask("plain", port=backend.port,
                                      data="GET /version.json HTTP/1.1\r\nHost: team\r\n\r\n")["answer"]
    assert not answer.startswith("HTTP/")
    assert "version" not in answer


def test_a_request_is_answered_while_200_idle_connections_are_open(team):
    backend, _, _ = team
    try:
        # Some of them finish their TLS handshake and then say nothing.
        assert backend.network_side.ask("open_idle", port=backend.port, count=200, tls_every=4)["open"] == 200
        started = time.monotonic()
        status, _ = backend.request("GET", "/version.json")
        took = time.monotonic() - started
        assert status == 200
        print(f"a request with 200 idle connections open: {took * 1000:.0f} ms")
        assert took < 0.5, f"{took:.2f} s"
    finally:
        backend.network_side.ask("close_idle")


def test_the_realtime_port_is_fixed_and_speaks_tls(team):
    backend, mailbox, _ = team
    # Another address of the allowed domain: ALLOWED has had its five links.
    ana = sign_in(backend, mailbox, "gus@crew.example", "hw-a")
    workspace = str(uuid.uuid4())
    backend.api("/api/workspaces/register", {"workspace_uuid": workspace, "name": "W"}, ana)

    def realtime_port():
        status, reply = backend.api("/api/sync/realtime-token", {"workspace_uuid": workspace}, ana)
        assert status == 200, reply
        return int(reply["supabase_url"].rsplit(":", 1)[1])

    first = realtime_port()
    assert first == backend.port + 1
    assert backend.network_side.ask("handshake", port=first)["version"]
    backend.stop()
    backend.start()
    ana = sign_in(backend, mailbox, "gus@crew.example", "hw-a")
    assert realtime_port() == first


def test_the_log_warns_once_and_holds_no_secret(team):
    backend, _, gateway = team
    warnings = [line for line in backend.log if "warning:" in line]
    assert len(warnings) == 1, warnings
    assert "TESSARVOLDE_S3_ENDPOINT" in warnings[0]
    secret_key = open(gateway["TESSARVOLDE_S3_KEY_FILE"]).read().split()[1]
    text = "".join(backend.log)
    assert PASSWORD not in text
    assert secret_key not in text
    # Nor a token, a sign-in link or a claim code.
    assert not re.search(r"\b(dt|rt|ml|cc)_[0-9a-f]{64}", text)


def test_the_engines_daemons_listen_on_loopback_only(team):
    _, _, gateway = team
    listeners = subprocess.run([os.path.join(SCRIPTS, "ceph-one-machine"), "listeners", gateway["CEPH_DIR"]],
                               capture_output=True, text=True, check=True).stdout.split("\n")
    listeners = [line for line in listeners if line]
    assert listeners
    for line in listeners:
        assert line.startswith(("127.", "[::1]")), line


# Where Debian keeps the system's authorities, which the team CA is not among.
SYSTEM_BUNDLE, SYSTEM_DIR = "/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs"


def claim_code_for(backend, mailbox, address):
    seen = mailbox.count_for(address)
    assert ask_for_link(backend, address)[0] == 200
    link = re.search(r"https://\S+/auth/magic/\S+", mailbox.wait_for(address, seen)).group(0)
    status, page = backend.request("GET", link[len(backend.url):])
    assert status == 200, page
    return re.search(r"claim_code=([^\"&<]+)", page).group(1)


class Lines:
    """The lines a stream gives, read on a thread of their own."""

    def __init__(self, stream):
        self.lines, self.lock = [], threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def wait_for(self, pattern, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                found = [line for line in self.lines if re.search(pattern, line)]
            if found:
                return found[0]
            time.sleep(0.05)
        with self.lock:
            raise AssertionError(f"no {what} within {seconds} s: {self.lines[-20:]}")


def test_the_programs_client_works_from_the_network_trusting_the_team_ca(team, network, tmp_path):
    """The program's own client code inside the test network, with every
    other certificate setting of the environment pointing at the system's
    authorities: it signs in, lists a workspace's rows and hears, over the
    realtime socket, a change another machine of the account makes."""
    backend, mailbox, _ = team
    member = "hal@crew.example"
    other = sign_in(backend, mailbox, member, "hw-a")  # the member's other machine
    workspace = str(uuid.uuid4())
    assert backend.api("/api/workspaces/register", {"workspace_uuid": workspace, "name": "Shared"}, other)[0] == 200

    home = tmp_path / "home"
    home.mkdir()
    env = {"PATH": os.environ["PATH"], "HOME": str(home), "TESSARVOLDE_BACKEND_URL": backend.url,
           "TESSARVOLDE_CA_FILE": backend.ca, "CURL_CA_BUNDLE": SYSTEM_BUNDLE, "SSL_CERT_FILE": SYSTEM_BUNDLE,
           "SSL_CERT_DIR": SYSTEM_DIR}
    client = subprocess.Popen(["ip", "netns", "exec", network.namespace, os.environ["TV_TEAM_CLIENT"]], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        said, logged = Lines(client.stdout), Lines(client.stderr)
        client.stdin.write(claim_code_for(backend, mailbox, member) + "\n" + workspace + "\n")
        client.stdin.flush()
        said.wait_for(f"^signed in as {re.escape(member)}$", 30, "sign-in")
        said.wait_for(r"^rows 0$", 30, "the workspace's rows")
        logged.wait_for(r"\[sync-rt\] join reply: ok", 30, "the realtime join")

        # The other machine sends a file. The client's download of it cannot
        # reach the engine (on this machine's loopback) from the test
        # network; that it tries, or gives up, shows the change arrived.
        status, reply = backend.api("/api/workspaces/sync/presign", {
            "workspace_uuid": workspace,
            "files": [{"relpath": "notes/from-b.json", "size": 2, "content_type": "application/json"}]}, other)
        assert status == 200, reply
        upload = reply["uploads"][0]
        assert engine("PUT", upload["url"], upload["headers"], b"{}")[0] == 200
        status, reply = backend.api("/api/sync/upsert", {
            "workspace_uuid": workspace, "files": [{"relpath": "notes/from-b.json", "size": 2}]}, other)
        assert status == 200, reply
        logged.wait_for(r"^\[sync-rt\] (applied pull: |apply change gave up for )notes/from-b\.json", 60,
                        "the change over the realtime socket")
    finally:
        client.terminate()
        client.wait(timeout=30)


def link_from_this_machine(backend, address):
    """A link request from this machine's own end of the test network: a
    peer other than the namespace's."""
    context = ssl.create_default_context(cafile=backend.ca)
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPSHandler(context=context))
    req = urllib.request.Request(backend.url + "/api/auth/magic-link", method="POST",
                                 data=json.dumps({"email": address}).encode(),
                                 headers={"Content-Type": "application/json"})
    with opener.open(req, timeout=30) as reply:
        return reply.status, reply.read().decode()


# The two below spend this peer's allowance of links: they come last.
def test_an_address_gets_five_links_however_often_it_is_asked_for(team):
    backend, mailbox, _ = team
    flooded = "cy@crew.example"
    # Answered alike, mailed or not.
    assert {ask_for_link(backend, flooded) for _ in range(8)} == {(200, '{"ok":true}')}
    # Mails leave in the order they were asked for: once a later one is in,
    # none of those is still coming.
    later = "dee@crew.example"
    assert ask_for_link(backend, later)[0] == 200
    mailbox.wait_for(later)
    assert mailbox.count_for(flooded) == 5


def test_a_peer_that_asks_too_often_gets_no_more_links(team):
    backend, mailbox, _ = team
    for i in range(30):
        assert ask_for_link(backend, f"x{i}@elsewhere.example") == (200, '{"ok":true}')
    shut_out = "eli@crew.example"
    assert ask_for_link(backend, shut_out) == (200, '{"ok":true}')
    # Another peer still gets its link, and by then none went to the one
    # asked for by the peer shut out.
    other = "fay@crew.example"
    assert link_from_this_machine(backend, other) == (200, '{"ok":true}')
    mailbox.wait_for(other)
    assert mailbox.count_for(shut_out) == 0
