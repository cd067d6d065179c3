"""The mail relay of a team backend, checked when the backend starts: real
SMTP servers (aiosmtpd) on loopback and, for the rule that a relay off this
machine must offer STARTTLS, on this machine's end of a network of the
test's own (root only; skipped elsewhere). A relay that cannot take a mail
stops the start with one line naming --smtp-url and why; one that can lets
it start, and a mail that fails later is only logged.

Run by CTest with the backend (TV_LOCAL_BACKEND)."""

import json
import os
import re
import socket
import ssl
import subprocess
import threading
import time
import urllib.request

import pytest
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from team_certificates import make_certificates

ALLOWED = "ana@team.example"
PASSWORD = "relay-password-7f3a"
STAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[")


def free_port(host="127.0.0.1"):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class Mailbox:
    def __init__(self):
        self.lock = threading.Lock()
        self.messages = []
        self.logins = []

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.messages.append((envelope.rcpt_tos, envelope.content.decode("utf-8", "replace")))
        return "250 OK"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == b"tessarvolde" and auth_data.password == PASSWORD.encode()
        with self.lock:
            self.logins.append(ok)
        return AuthResult(success=ok, handled=False)


class Relay:
    """An SMTP server on `host`: plain, with STARTTLS (`starttls`), TLS from
    the start (`smtps`), and with or without a login."""

    def __init__(self, host="127.0.0.1", starttls=None, smtps=None, login=False):
        self.mailbox = Mailbox()
        self.port = free_port(host)
        kwargs = {}
        if starttls:
            kwargs.update(tls_context=server_tls(starttls), require_starttls=True)
        if smtps:
            kwargs.update(ssl_context=server_tls(smtps))
        if login:
            # aiosmtpd counts only STARTTLS as TLS for its login rule.
            kwargs.update(authenticator=self.mailbox.authenticate, auth_required=True,
                          auth_require_tls=bool(starttls))
        self.controller = Controller(self.mailbox, hostname=host, port=self.port, **kwargs)
        self.controller.start()
        scheme = "smtps" if smtps else "smtp"
        self.url = f"{scheme}://{host}:{self.port}"

    def stop(self):
        self.controller.stop()


def server_tls(cert_and_key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(*cert_and_key)
    return context


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    made = tmp_path_factory.mktemp("relay")
    (made / "allow").write_text(ALLOWED + "\n")
    (made / "password").write_text(PASSWORD + "\n")
    (made / "wrong-password").write_text("not-the-password\n")
    return made


@pytest.fixture(scope="module")
def certificates(folder):
    # The backend's certificate is made for 127.0.0.2; the relay's names
    # 127.0.0.1, where the relays listen.
    return make_certificates(str(folder), "127.0.0.2")


def backend_args(folder, url, *more):
    return [os.environ["TV_LOCAL_BACKEND"], "--port", "0", "--state", str(folder / "state"),
            "--smtp-url", url, "--smtp-from", "tessarvolde@team.example",
            "--sign-in-allow", str(folder / "allow"), *more]


def login(folder, password_file="password"):
    return ["--smtp-user", "tessarvolde", "--smtp-password-file", str(folder / password_file)]


def refused(folder, url, *more):
    """The one line of a backend start that the relay stopped."""
    ended = subprocess.run(backend_args(folder, url, *more), capture_output=True, text=True, timeout=60)
    assert ended.returncode == 2, ended.stderr
    assert ended.stdout == "", ended.stdout
    lines = ended.stderr.splitlines()
    assert len(lines) == 1, ended.stderr
    assert STAMP.match(lines[0]), lines[0]
    assert f"--smtp-url {url}: " in lines[0], lines[0]
    assert PASSWORD not in ended.stderr
    return lines[0]


class Started:
    """A backend that started: its URL, and its log as it grows."""

    def __init__(self, folder, url, *more):
        self.proc = subprocess.Popen(backend_args(folder, url, *more), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url:
            self.proc.wait(timeout=30)
            raise AssertionError(self.proc.stderr.read())
        self.log = []
        self.reader = threading.Thread(target=lambda: self.log.extend(self.proc.stderr), daemon=True)
        self.reader.start()
        assert self.url.startswith("http://127.0.0.1:"), self.url

    def post(self, path, body):
        request = urllib.request.Request(self.url + path, method="POST", data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as reply:
            return reply.status, reply.read()

    def ask_for_link(self, address):
        return self.post("/api/auth/magic-link", {"email": address})

    def stop(self):
        """Ends the backend; its whole log."""
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.reader.join(timeout=30)
        return self.log


def test_a_relay_that_cannot_take_a_mail_stops_the_start(folder, certificates):
    ca, _, relay_cert = certificates
    plain, with_login, smtps = Relay(), Relay(login=True), Relay(smtps=relay_cert)
    try:
        cases = [
            (f"smtp://127.0.0.1:{free_port()}", [], "nothing answers there"),
            ("smtp://relay.invalid:25", [], "the host relay.invalid is not known"),
            (plain.url, login(folder), "the relay offers no login (no AUTH in its EHLO reply), "
                                       "but --smtp-user tessarvolde is set"),
            (with_login.url, login(folder, "wrong-password"), "the relay refused the login of --smtp-user tessarvolde"),
            (smtps.url, [], "--smtp-ca-file names the CA that signed it"),
        ]
        for url, more, reason in cases:
            line = refused(folder, url, *more)
            assert reason in line, line
        # The refused login was tried, and failed; the relay without one was
        # never sent a mail.
        assert with_login.mailbox.logins == [False]
        assert plain.mailbox.messages == []
    finally:
        for relay in (plain, with_login, smtps):
            relay.stop()


def test_a_relay_that_takes_the_login_lets_the_backend_start(folder, certificates):
    ca, _, relay_cert = certificates
    with_login, smtps = Relay(login=True), Relay(smtps=relay_cert, login=True)
    try:
        for relay, more in ((with_login, []), (smtps, ["--smtp-ca-file", ca])):
            log = Started(folder, relay.url, *login(folder), *more).stop()
            assert relay.mailbox.logins == [True], relay.url
            assert any(f"the mail relay {relay.url} answered and took the login of tessarvolde" in line
                       for line in log), log
    finally:
        with_login.stop()
        smtps.stop()


def test_a_mail_that_fails_later_is_logged_and_the_answer_stays_the_same(folder):
    relay = Relay()
    backend = Started(folder, relay.url)
    try:
        status, body = backend.ask_for_link(ALLOWED)
        assert status == 200
        assert backend_wait_for(backend, f"sign-in mail sent to {ALLOWED}")
        # The link signs a device in, and the log says which.
        with relay.mailbox.lock:
            link = re.search(r"http://\S+/auth/magic/\S+", relay.mailbox.messages[0][1]).group(0)
        with urllib.request.urlopen(link, timeout=30) as page:
            code = re.search(r"claim_code=([^\"&<]+)", page.read().decode()).group(1)
        claimed = backend.post("/api/devices/claim", {"claim_code": code, "hardware_uuid": "0123abcd-5678-4e9f",
                                                      "device_name": "Ana's laptop\x1b[2J"})
        assert claimed[0] == 200
        assert backend_wait_for(backend, f'device claimed for {ALLOWED}: "Ana\'s laptop\\x1b[2J" '
                                         "(hardware 0123abcd…) from 127.0.0.1")
        relay.stop()
        # The same answer as for an address that gets no mail at all.
        assert backend.ask_for_link(ALLOWED) == (status, body)
        assert backend.ask_for_link("nobody@elsewhere.example") == (status, body)
        failed = backend_wait_for(backend, f"mail to {ALLOWED} through {relay.url}: nothing answers there")
        assert failed and STAMP.match(failed), failed
    finally:
        log = backend.stop()
    assert log and all(STAMP.match(line) for line in log), log


def backend_wait_for(backend, text, seconds=30):
    """The first line of the backend's log that holds `text`, once written."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for line in list(backend.log):
            if text in line:
                return line
        time.sleep(0.05)
    return None


def test_a_relay_off_this_machine_must_offer_starttls(folder, network, tmp_path):
    # The relay listens on this machine's end of the test network: an
    # address off loopback, as a team's relay is.
    ca, away_cert, _ = make_certificates(str(tmp_path), network.address)
    without, with_starttls = Relay(network.address), Relay(network.address, starttls=away_cert)
    try:
        assert "the relay offers no STARTTLS" in refused(folder, without.url)
        Started(folder, with_starttls.url, "--smtp-ca-file", ca).stop()
    finally:
        without.stop()
        with_starttls.stop()
