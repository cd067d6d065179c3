"""Runs inside the test's network namespace and makes the requests that come
from the network's side, so that none of them starts on this machine's own
addresses. The test talks to it over a pipe: one JSON line in, one JSON line
out per request.

    python3 network_side.py ADDRESS CA_FILE
"""

import http.client
import json
import socket
import ssl
import sys

ADDRESS, CA_FILE = sys.argv[1], sys.argv[2]
context = ssl.create_default_context(cafile=CA_FILE)
idle = []


def request(port, method, path, body, headers):
    conn = http.client.HTTPSConnection(ADDRESS, port, context=context, timeout=30)
    conn.request(method, path, body=body, headers=headers)
    reply = conn.getresponse()
    text = reply.read().decode("utf-8", "replace")
    conn.close()
    return {"status": reply.status, "text": text}


def plain(port, data):
    """Sends `data` without TLS; what comes back, if anything."""
    with socket.create_connection((ADDRESS, port), timeout=10) as s:
        s.sendall(data.encode("latin-1"))
        try:
            answer = s.recv(4096)
        except (ConnectionResetError, socket.timeout):
            answer = b""
    return {"answer": answer.decode("latin-1")}


def handshake(port):
    with socket.create_connection((ADDRESS, port), timeout=10) as s:
        with context.wrap_socket(s, server_hostname=ADDRESS) as tls:
            return {"version": tls.version()}


def open_idle(port, count, tls_every):
    """Connections that stay open and say nothing; every `tls_every`-th one
    finishes its TLS handshake first."""
    for i in range(count):
        s = socket.create_connection((ADDRESS, port), timeout=10)
        idle.append(context.wrap_socket(s, server_hostname=ADDRESS) if i % tls_every == 0 else s)
    return {"open": len(idle)}


def close_idle():
    while idle:
        idle.pop().close()
    return {"open": 0}


OPS = {"request": request, "plain": plain, "handshake": handshake, "open_idle": open_idle, "close_idle": close_idle}

for line in sys.stdin:
    asked = json.loads(line)
    try:
        answer = OPS[asked.pop("op")](**asked)
    except Exception as e:  # the test sees the failure as its own
        answer = {"error": f"{type(e).__name__}: {e}"}
    print(json.dumps(answer), flush=True)
