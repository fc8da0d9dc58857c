#!/usr/bin/env python3
"""The gallery's page in a real browser: loads index.html in headless
Chromium and fails unless every picture decodes at the size the page states,
every moving picture has the frames the page states and, on screen, shows a
different frame a moment later, and the page logs no error. Keeps a screenshot of the
top of the page and one of the whole page (half size).

    browser_test.py --page DIR/index.html --screenshot OUT.png [--chromium PATH]

Chromium is driven through its DevTools protocol over a websocket, with
nothing but Python's standard library. The page is served over HTTP on the
loopback interface, so that the page may read its own pictures' pixels.
"""

import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


class WebSocket:
    """The client side of RFC 6455, enough for DevTools: text frames,
    masked when sent, possibly fragmented or long when received."""

    def __init__(self, url, timeout):
        assert url.startswith("ws://")
        host_port, _, path = url[len("ws://"):].partition("/")
        host, _, port = host_port.partition(":")
        self.sock = socket.create_connection((host, int(port)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("the websocket closed during the handshake")
            response += chunk
        head, _, self.pending = response.partition(b"\r\n\r\n")
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("websocket handshake refused: " + head.decode(errors="replace"))

    def _read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise RuntimeError("the websocket closed")
            self.pending += chunk
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def send(self, text):
        payload = text.encode()
        header = bytes([0x81])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if second & 0x80 else None
            data = self._read(n)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = first & 0x0F
            if opcode == 0x8:
                raise RuntimeError("the browser closed the websocket")
            if opcode == 0x9:  # ping: answer, keep reading
                continue
            message += data
            if first & 0x80:
                return message.decode()


class DevTools:
    def __init__(self, url, timeout):
        self.ws = WebSocket(url, timeout)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_for(self, method, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(e["method"] == method for e in self.events):
                return True
            message = json.loads(self.ws.receive())
            if "method" in message:
                self.events.append(message)
        return False


# Runs in the page: answers what is wrong with its pictures, as a list of
# sentences, and how many pictures and moving pictures it checked.
CHECK_PAGE = r"""
(async () => {
  const problems = [];
  const images = [...document.images];
  for (const img of images) {
    const src = img.getAttribute('src');
    try { await img.decode(); } catch (e) { problems.push(src + ' does not decode'); continue; }
    const w = +img.getAttribute('width'), h = +img.getAttribute('height');
    if (img.naturalWidth !== w || img.naturalHeight !== h)
      problems.push(`${src} is ${img.naturalWidth} x ${img.naturalHeight}; the page says ${w} x ${h}`);
  }
  const movies = images.filter(img => img.dataset.frames);
  for (const img of movies) {
    const src = img.getAttribute('src');
    if (typeof ImageDecoder !== 'undefined') {
      const data = await (await fetch(src)).arrayBuffer();
      const decoder = new ImageDecoder({data, type: 'image/webp'});
      await decoder.tracks.ready;
      const frames = decoder.tracks.selectedTrack.frameCount;
      if (frames !== +img.dataset.frames)
        problems.push(`${src} has ${frames} frames; the page says ${img.dataset.frames}`);
      decoder.close();
    }
  }
  const still = images.find(img => !img.dataset.frames);
  return {problems, images: images.length, movies: movies.map(img => img.getAttribute('src')),
          still: still ? still.getAttribute('src') : null,
          height: document.documentElement.scrollHeight};
})()
"""


# Brings a picture into view; answers its rectangle on the page.
PLACE_MOVIE = r"""
(() => {
  const img = [...document.images].find(i => i.getAttribute('src') === %s);
  img.scrollIntoView({block: 'center'});
  const r = img.getBoundingClientRect();
  return {x: r.left + window.scrollX, y: r.top + window.scrollY, width: r.width, height: r.height};
})()
"""


def picture_changes(tools, src, seconds):
    """Screenshots of the picture as shown, 200 ms apart, until one differs
    from the first (for at most the given time)."""
    answer = tools.call("Runtime.evaluate", expression=PLACE_MOVIE % json.dumps(src), returnByValue=True)
    clip = dict(answer["result"]["value"], scale=0.5)
    shoot = lambda: tools.call("Page.captureScreenshot", format="png", clip=clip)["data"]
    first = shoot()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.2)
        if shoot() != first:
            return True
    return False


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".webp": "image/webp"}

    def log_message(self, format, *args):
        pass


def start_chromium(chromium, profile, window="1400,1000"):
    """Headless Chromium on an empty profile, with its own background traffic
    (updates, sync, QUIC probes) switched off; answers it and its DevTools port."""
    arguments = [chromium, "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-extensions", "--disable-dev-shm-usage", "--hide-scrollbars",
                 "--mute-audio", "--remote-debugging-port=0", f"--user-data-dir={profile}", f"--window-size={window}",
                 "about:blank"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        arguments.insert(1, "--no-sandbox")  # Chromium refuses to run its sandbox as root
    browser = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if os.path.exists(port_file):
            with open(port_file) as f:
                lines = f.read().split()
            if lines:
                return browser, int(lines[0])
        if browser.poll() is not None:
            break
        time.sleep(0.1)
    browser.kill()
    raise RuntimeError("Chromium did not open its DevTools port")


def open_page(port, server, page, domains, width, height):
    """The browser's page at port, its DevTools domains enabled, showing page
    (a file of the folder server serves) at width x height once it loaded."""
    tools = DevTools(page_target(port), timeout=60)
    for domain in domains:
        tools.call(domain + ".enable")
    tools.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1, mobile=False)
    tools.call("Page.navigate", url=f"http://127.0.0.1:{server.server_address[1]}/{os.path.basename(page)}")
    if not tools.wait_for("Page.loadEventFired", 60):
        raise RuntimeError("the page did not finish loading in 60 s")
    return tools


def page_target(port):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
            for target in json.load(answer):
                if target.get("type") == "page":
                    return target["webSocketDebuggerUrl"]
        time.sleep(0.1)
    raise RuntimeError("Chromium shows no page")


def errors_logged(events):
    found = []
    for e in events:
        p = e.get("params", {})
        if e["method"] == "Runtime.exceptionThrown":
            found.append("exception: " + p["exceptionDetails"].get("text", "") + " " +
                         str(p["exceptionDetails"].get("exception", {}).get("description", "")))
        elif e["method"] == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            found.append("console: " + " ".join(str(a.get("value", a.get("description", ""))) for a in p["args"]))
        elif e["method"] == "Log.entryAdded" and p["entry"].get("level") == "error":
            found.append("log: " + p["entry"].get("text", "") + " " + p["entry"].get("url", ""))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()

    page = os.path.abspath(args.page)
    server = serve(os.path.dirname(page))
    profile = tempfile.mkdtemp(prefix="kafx-chromium-")
    browser = None
    try:
        browser, port = start_chromium(args.chromium, profile)
        tools = open_page(port, server, page, ("Runtime", "Log", "Page"), 1400, 1000)
        answer = tools.call("Runtime.evaluate", expression=CHECK_PAGE, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in answer:
            raise RuntimeError("the check failed in the page: " + json.dumps(answer["exceptionDetails"])[:2000])
        result = answer["result"]["value"]
        problems = result["problems"]
        # A still picture must not seem to move: else the screenshots cannot
        # tell a moving picture from a still one.
        if result["still"] and picture_changes(tools, result["still"], 1):
            problems.append(f"screenshots of the still {result['still']} differ: the check cannot tell")
        for src in result["movies"]:
            if not picture_changes(tools, src, 3):
                problems.append(f"{src} shows the same frame for 3 s")
        tools.call("Runtime.evaluate", expression="window.scrollTo(0, 0)")
        problems += errors_logged(tools.events)

        shot = tools.call("Page.captureScreenshot", format="png")
        with open(args.screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        whole = os.path.splitext(args.screenshot)[0] + "-whole.png"
        shot = tools.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                          clip={"x": 0, "y": 0, "width": 1400, "height": result["height"], "scale": 0.5})
        with open(whole, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        if browser:
            browser.kill()
            browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    print(f"{result['images']} pictures, {len(result['movies'])} of them moving; "
          f"screenshots: {args.screenshot}, {whole}")
    if not result["movies"]:
        problems.append("the page shows no moving pictures")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
