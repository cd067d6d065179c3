"""A loopback proxy in front of the S3 gateway that breaks object transfers
the way the backend's own storage routes do under /_control/transfer-fault:
the next PUT or GET of an object is cut after some bytes of its body, or
stalls until reset. Or it is held before the gateway sees anything of it,
until reset, and then sent on. It keeps each request's method and path, as the
backend's request log does. The signature covers the Host header, which
names the proxy for everyone, so the bytes pass unchanged; each connection
carries one request."""

import socket
import threading


class ObjectFaultProxy:
    def __init__(self, upstream):
        host, _, port = upstream.split("://", 1)[1].partition(":")
        self._upstream = (host, int(port or 80))
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.endpoint = f"http://127.0.0.1:{self._listener.getsockname()[1]}"
        self._lock = threading.Lock()
        self._faults = {"PUT": [], "GET": []}
        self._requests = []
        self._release = threading.Event()
        self._open = set()
        threading.Thread(target=self._serve, daemon=True).start()

    def fault(self, method, action, after_bytes, times, path_end=""):
        """With `path_end`, only a request for an object whose path ends so
        meets the fault."""
        with self._lock:
            self._faults[method] += [(action, after_bytes, path_end)] * times

    def reset(self):
        """Clears faults and the log, and lets stalled transfers go (broken)."""
        with self._lock:
            self._faults = {"PUT": [], "GET": []}
            self._requests = []
            release, self._release = self._release, threading.Event()
        release.set()

    def requests(self):
        with self._lock:
            return list(self._requests)

    def close(self):
        self.reset()
        self._listener.close()
        with self._lock:
            for s in list(self._open):
                _close(s)

    def _serve(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._relay, args=(client,), daemon=True).start()

    def _relay(self, client):
        upstream = None
        try:
            head, rest = _read_head(client)
            if head is None:
                return
            lines = head.split(b"\r\n")
            method, path = lines[0].decode("latin-1").split(" ")[:2]
            # An object's path is /bucket/key; the bucket's own calls pass.
            object_path = path.split("?")[0]
            is_object = object_path.count("/") >= 2
            with self._lock:
                self._requests.append({"method": method, "path": object_path})
                queue = self._faults.get(method, []) if is_object else []
                fault = next((f for f in queue if object_path.endswith(f[2])), None)
                if fault:
                    queue.remove(fault)
                release = self._release
            if fault and fault[0] == "hold":
                release.wait(600)
                fault = None
            kept = [l for l in lines[1:] if not l.lower().startswith(b"connection:")]
            head = b"\r\n".join([lines[0]] + kept + [b"Connection: close"]) + b"\r\n\r\n"
            upstream = socket.create_connection(self._upstream)
            with self._lock:
                self._open.update({client, upstream})
            upstream.sendall(head)
            put_fault = fault if method == "PUT" else None
            get_fault = fault if method == "GET" else None
            sending = threading.Thread(target=self._pump,
                                       args=(client, upstream, rest, put_fault, release, False),
                                       daemon=True)
            sending.start()
            self._pump(upstream, client, b"", get_fault, release, True)
        except (OSError, ValueError):
            pass
        finally:
            with self._lock:
                self._open.difference_update({client, upstream})
            _close(client)
            _close(upstream)

    def _pump(self, src, dst, first, fault, release, is_reply):
        """Copies src to dst; with a fault, only `after_bytes` of the body
        (after the reply's head) pass before it breaks both sides."""
        body_seen = not is_reply
        head = b""
        passed = 0
        data = first
        try:
            while True:
                if data:
                    if fault and not body_seen:
                        head += data
                        end = head.find(b"\r\n\r\n")
                        # A "100 Continue" is a head of its own; the real one follows.
                        while end >= 0 and head.startswith(b"HTTP/1.1 100"):
                            dst.sendall(head[:end + 4])
                            head = head[end + 4:]
                            end = head.find(b"\r\n\r\n")
                        if end < 0:
                            data = src.recv(65536)
                            if not data:
                                break
                            continue
                        dst.sendall(head[:end + 4])
                        data, body_seen = head[end + 4:], True
                    if fault:
                        action, after = fault[:2]
                        allowed = max(0, after - passed)
                        dst.sendall(data[:allowed])
                        passed += min(len(data), allowed)
                        if len(data) > allowed:
                            if action == "stall":
                                release.wait(600)
                            break
                    else:
                        dst.sendall(data)
                data = src.recv(65536)
                if not data:
                    break
        except OSError:
            pass
        if fault:
            _close(src)
            _close(dst)
        else:
            try:
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                pass


def _read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, b""
        data += chunk
    end = data.index(b"\r\n\r\n")
    return data[:end], data[end + 4:]


def _close(sock):
    if sock is None:
        return
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()
