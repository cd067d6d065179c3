#!/usr/bin/env python3
"""A loopback stand-in of an OpenAI-compatible model server, for tests and benchmarks.

Prints its base URL ("http://127.0.0.1:PORT/v1") on its first line. It answers
/v1/chat/completions and /v1/audio/transcriptions, by default like a server that
honours what it is asked; queued behaviours make the next calls act like the
servers that do not (see BEHAVIOURS below). Control:

  POST /_stand_in/queue      {"chat": [entry...], "speech": [entry...]}
       entry: "name" or {"behaviour": name, "match": text in the request,
                         "answer": JSON value, "status", "body", "body_b64",
                         "seconds", "language", "language_probability"}
  POST /_stand_in/transcript {"words": [[text, start_s, end_s], ...], "language", "duration"}
  POST /_stand_in/models     {"ids": [...]}: what GET /v1/models lists (by default one model)
  GET  /_stand_in/requests   every request seen: {path, json | fields, authorization}
  POST /_stand_in/reset      clears queues, requests and the transcript; ends stalls
"""

import base64
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHAT_BEHAVIOURS = {
    "honour",            # JSON content for a json_schema format, text otherwise
    "tool_call",         # the answer as a tool call, format or not
    "other_tool",        # a tool call naming a tool nobody asked for
    "flat_ignored",      # like llama-server: a flat {"type":"json_schema","schema"} constrains nothing
    "prose",             # the JSON wrapped in prose and a code fence
    "think",             # a <think> block before the JSON, and reasoning_content
    "invalid",           # JSON that breaks the schema
    "length",            # finish_reason "length" with the JSON cut short
    "refuse_reasoning",  # 400 while the request carries reasoning_effort, then honour
    "raw",               # status and body as given
    "stall",             # headers, then nothing for `seconds`
    "trickle",           # a byte every `seconds`, for ever
    "huge",              # a 40 MB body
    "endless",           # a chunked body without end
    "deep",              # JSON nested 100000 deep
    "close",             # the connection closed without a reply
    "slow",              # nothing for `seconds` (a CPU server at work), then honour
}
SPEECH_BEHAVIOURS = {"words", "segment_words", "segments", "raw", "stall", "slow"}

DEFAULT_WORDS = [
    ["Good", 0.0, 0.3], ["morning", 0.3, 0.8], ["everyone", 0.8, 1.4], ["and", 1.6, 1.8],
    ["welcome", 1.8, 2.3], ["to", 2.3, 2.4], ["the", 2.4, 2.5], ["show", 2.5, 3.0],
]


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset_event = threading.Event()
        self.clear()

    def clear(self):
        self.queues = {"chat": [], "speech": []}
        self.requests = []
        self.transcript = {"words": DEFAULT_WORDS, "language": "en", "duration": 3.2}
        self.models = ["stand-in-only"]
        self.reset_event.set()
        self.reset_event = threading.Event()

    def take(self, kind, text):
        with self.lock:
            queue = self.queues[kind]
            for i, entry in enumerate(queue):
                if not entry.get("match") or entry["match"] in text:
                    return queue.pop(i)
        return {"behaviour": "honour" if kind == "chat" else "words"}


STATE = State()


def instance_of(schema, name="", depth=0):
    """A value fitting a JSON schema (the subset requests use)."""
    if depth > 24 or not isinstance(schema, dict):
        return None
    if schema.get("enum"):
        return schema["enum"][0]
    if "const" in schema:
        return schema["const"]
    for key in ("anyOf", "oneOf", "allOf"):
        if schema.get(key):
            return instance_of(schema[key][0], name, depth + 1)
    kind = schema.get("type")
    if isinstance(kind, list):
        kind = next((k for k in kind if k != "null"), "null")
    if kind == "object" or (kind is None and "properties" in schema):
        return {k: instance_of(v, k, depth + 1) for k, v in schema.get("properties", {}).items()}
    if kind == "array":
        count = max(1, min(int(schema.get("minItems", 1)), 8))
        return [instance_of(schema.get("items", {}), name, depth + 1) for _ in range(count)]
    if kind in ("integer", "number"):
        return schema.get("minimum", 0)
    if kind == "boolean":
        return False
    if kind == "string":
        return "model server " + (name or "text")
    return None


def words_of_request(req):
    text = ""
    for m in req.get("messages", []):
        if m.get("role") == "user" and isinstance(m.get("content"), str):
            text = m["content"]
    return text.split()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # -- plumbing ----------------------------------------------------------
    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def send(self, status, payload, content_type="application/json"):
        data = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def raw(self, entry):
        data = base64.b64decode(entry["body_b64"]) if "body_b64" in entry else entry.get("body", "")
        if isinstance(data, (dict, list)):
            data = json.dumps(data)
        if isinstance(data, str):
            data = data.encode()
        self.send(entry.get("status", 200), data, entry.get("content_type", "application/json"))

    def stall(self, entry):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.flush()
        STATE.reset_event.wait(entry.get("seconds", 60))
        self.close_connection = True

    def hostile(self, behaviour, entry):
        """Bodies no client should take in whole: True when one was sent."""
        if behaviour == "stall":
            self.stall(entry)
        elif behaviour == "trickle":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            stop = STATE.reset_event
            try:
                while not stop.wait(entry.get("seconds", 0.2)):
                    self.wfile.write(b" ")
                    self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
        elif behaviour == "huge":
            chunk = b"x" * (1 << 20)
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(40 * len(chunk) + 20))
            self.end_headers()
            try:
                self.wfile.write(b'{"choices":[{"text":"')
                for _ in range(40):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
        elif behaviour == "endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"y" * 65536
            try:
                self.wfile.write(b"%x\r\n{\"a\":\"\r\n" % 6)
                while not STATE.reset_event.is_set():
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            except OSError:
                pass
            self.close_connection = True
        elif behaviour == "deep":
            self.send(200, b"[" * 100000 + b"]" * 100000)
        elif behaviour == "close":
            self.close_connection = True
        elif behaviour == "raw":
            self.raw(entry)
        else:
            return False
        return True

    # -- routes ------------------------------------------------------------
    def do_GET(self):
        if self.path == "/_stand_in/requests":
            with STATE.lock:
                return self.send(200, STATE.requests)
        if self.path == "/v1/models":
            self.record({"path": self.path})
            with STATE.lock:
                ids = list(STATE.models)
            return self.send(200, {"object": "list", "data": [{"id": i, "object": "model"} for i in ids]})
        self.send(404, {"error": {"message": "not found", "type": "not_found_error"}})

    def do_POST(self):
        raw = self.body()
        if self.path.startswith("/_stand_in/"):
            return self.control(self.path, json.loads(raw or b"{}"))
        if self.path == "/v1/chat/completions":
            return self.chat(raw)
        if self.path == "/v1/audio/transcriptions":
            return self.transcription(raw)
        self.send(404, {"error": {"message": "no route " + self.path, "type": "not_found_error"}})

    def control(self, path, body):
        if path == "/_stand_in/queue":
            with STATE.lock:
                for kind in ("chat", "speech"):
                    for entry in body.get(kind, []):
                        entry = {"behaviour": entry} if isinstance(entry, str) else entry
                        allowed = CHAT_BEHAVIOURS if kind == "chat" else SPEECH_BEHAVIOURS | CHAT_BEHAVIOURS
                        if entry["behaviour"] not in allowed:
                            return self.send(400, {"error": "unknown behaviour " + entry["behaviour"]})
                        STATE.queues[kind].append(entry)
        elif path == "/_stand_in/transcript":
            with STATE.lock:
                STATE.transcript = body
        elif path == "/_stand_in/models":
            with STATE.lock:
                STATE.models = list(body.get("ids", []))
        elif path == "/_stand_in/reset":
            with STATE.lock:
                STATE.clear()
        else:
            return self.send(404, {"error": "no such control"})
        self.send(200, {"ok": True})

    def record(self, entry):
        entry["authorization"] = self.headers.get("Authorization")
        with STATE.lock:
            STATE.requests.append(entry)

    def chat(self, raw):
        req = json.loads(raw)
        self.record({"path": self.path, "json": req})
        entry = STATE.take("chat", raw.decode("utf-8", "replace"))
        behaviour = entry["behaviour"]
        if behaviour == "refuse_reasoning" and "reasoning_effort" in req:
            with STATE.lock:
                STATE.queues["chat"].insert(0, entry)
            return self.send(400, {"error": {"message": "Unrecognized request argument supplied: reasoning_effort",
                                             "type": "invalid_request_error", "param": None, "code": None}})
        if self.hostile(behaviour, entry):
            return None
        if behaviour == "slow":
            STATE.reset_event.wait(entry.get("seconds", 1))

        fmt = req.get("response_format") or {}
        nested = fmt.get("json_schema") if isinstance(fmt.get("json_schema"), dict) else None
        schema, name = None, "answer"
        if fmt.get("type") == "json_schema" and nested is not None and "schema" in nested:
            schema, name = nested["schema"], nested.get("name", "answer")
        forced = (req.get("tool_choice") or {}).get("function", {}).get("name") if isinstance(
            req.get("tool_choice"), dict) else None
        if forced:
            for tool in req.get("tools", []):
                if tool.get("function", {}).get("name") == forced:
                    schema, name = tool["function"].get("parameters", {}), forced
        words = words_of_request(req)

        if schema is None:
            if behaviour == "flat_ignored" or fmt.get("type") == "json_schema":
                text = "Sure! Here is what I think about it."
            else:
                text = "Model server: " + " ".join(words[:8])
            answer_text = entry["answer"] if isinstance(entry.get("answer"), str) else text
            message = {"role": "assistant", "content": answer_text}
            if behaviour == "think":
                message["content"] = "<think>First I consider the words.</think>" + answer_text
                message["reasoning_content"] = "Considering the words."
            return self.completion(message)

        answer = entry["answer"] if "answer" in entry else instance_of(schema)
        text = json.dumps(answer)
        message = {"role": "assistant", "content": text}
        finish = "stop"
        if behaviour in ("tool_call", "other_tool"):
            message = {"role": "assistant", "content": None, "tool_calls": [{
                "id": "call_1", "type": "function",
                "function": {"name": "other_tool" if behaviour == "other_tool" else name, "arguments": text}}]}
            finish = "tool_calls"
        elif behaviour == "prose":
            message["content"] = "Here is the answer you asked for:\n```json\n" + text + "\n```\nI hope this helps."
        elif behaviour == "think":
            message["content"] = "<think>The user wants JSON. {\"not\": \"this\"}</think>\n" + text
            message["reasoning_content"] = "Thinking about {\"not\": \"this\"} at length."
        elif behaviour == "invalid":
            message["content"] = json.dumps({"unexpected": True})
        elif behaviour == "length":
            message["content"] = text[: max(1, len(text) // 2)]
            finish = "length"
        self.completion(message, finish)

    def completion(self, message, finish="stop"):
        self.send(200, {"id": "chatcmpl-stand-in", "object": "chat.completion", "model": "stand-in",
                        "choices": [{"index": 0, "message": message, "finish_reason": finish}],
                        "usage": {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2}})

    def transcription(self, raw):
        fields, file_size = parse_multipart(self.headers.get("Content-Type", ""), raw)
        self.record({"path": self.path, "fields": fields, "file_bytes": file_size})
        entry = STATE.take("speech", "")
        behaviour = entry["behaviour"]
        if self.hostile(behaviour, entry):
            return None
        if behaviour == "slow":
            STATE.reset_event.wait(entry.get("seconds", 1))
            behaviour = "words"
        with STATE.lock:
            t = dict(STATE.transcript)
        words = t.get("words", [])
        reply = {"task": "transcribe", "duration": t.get("duration"),
                 "text": " ".join(w[0] for w in words)}
        language = entry.get("language", t.get("language"))
        if language is not None:
            reply["language"] = language
        if "language_probability" in entry:
            reply["language_probability"] = entry["language_probability"]
        # Two segments: the first half of the words and the rest.
        half = max(1, len(words) // 2)
        groups = [g for g in (words[:half], words[half:]) if g]
        segments = [{"id": i, "start": g[0][1], "end": g[-1][2], "text": " " + " ".join(w[0] for w in g)}
                    for i, g in enumerate(groups)]
        if behaviour == "words":
            reply["words"] = [{"word": w[0], "start": w[1], "end": w[2]} for w in words]
        elif behaviour == "segment_words":
            # whisper.cpp: tokens with a leading space start a word; "'s" and
            # "." continue one; control tokens come along.
            for seg, g in zip(segments, groups):
                tokens = [{"word": "[_BEG_]", "start": seg["start"], "end": seg["start"]}]
                for w in g:
                    text = w[0]
                    if len(text) > 3:
                        cut = len(text) // 2
                        mid = (w[1] + w[2]) / 2
                        tokens.append({"word": " " + text[:cut], "start": w[1], "end": mid, "probability": 0.8})
                        tokens.append({"word": text[cut:], "start": mid, "end": w[2], "probability": 0.7})
                    else:
                        tokens.append({"word": " " + text, "start": w[1], "end": w[2], "probability": 0.9})
                seg["words"] = tokens
            reply["segments"] = segments
        elif behaviour == "segments":
            reply["segments"] = segments
        self.send(200, reply)


def parse_multipart(content_type, raw):
    """The text fields (repeated names as lists) and the file's size."""
    marker = "boundary="
    if marker not in content_type:
        return {}, 0
    boundary = b"--" + content_type.split(marker, 1)[1].strip().strip('"').encode()
    fields, file_size = {}, 0
    for part in raw.split(boundary)[1:]:
        if part.startswith(b"--"):
            break
        head, _, value = part.partition(b"\r\n\r\n")
        value = value[:-2] if value.endswith(b"\r\n") else value
        head = head.decode("utf-8", "replace")
        name = head.split('name="', 1)[1].split('"', 1)[0] if 'name="' in head else ""
        if "filename=" in head:
            file_size = len(value)
            continue
        fields.setdefault(name, []).append(value.decode("utf-8", "replace"))
    return fields, file_size


def main():
    port = int(sys.argv[sys.argv.index("--port") + 1]) if "--port" in sys.argv else 0
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    print("http://127.0.0.1:%d/v1" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
