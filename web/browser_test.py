#!/usr/bin/env python3
"""The playground in a real browser: loads play.html in headless Chromium
and fails unless the page loads with no error logged and no failed request,
its frames advance, a pointer drag and the arrow keys move the effect,
replayed frames equal the native build's pixels byte for byte, a file that
is not a picture is refused in words on the page, and a huge picture is
scaled down, as the page says. Keeps a screenshot.

    browser_test.py --page DIR/play.html --frame-tool kafx-play-frame --out DIR [--chromium PATH]

Driven through Chromium's DevTools protocol with Python's standard library,
as the gallery's test is (its client is reused from there); the page's
folder is served over HTTP on the loopback interface.
"""

import argparse
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "gallery"))
from browser_test import errors_logged, open_page, serve, start_chromium  # noqa: E402

# The replays compared with the native build: effect, smooth, size, amount,
# speed, ms. The default scene; the list painted smooth; a smooth rotation
# alone; the z-rotation, a bend, the water and the bubble, smooth; the
# droplet mid-way; the lights and the dimmer (past 100 percent) at dusk.
REPLAYS = [
    (0, 0, 150, 50, 40, 1000),
    (9, 1, 200, 60, 40, 1000),
    (1, 1, 200, 0, 37, 520),
    (2, 1, 220, 0, 90, 600),
    (4, 1, 200, 6, 0, 40),
    (5, 1, 120, 0, 40, 1000),
    (3, 1, 180, 70, 0, 40),
    (6, 0, 160, 0, 50, 400),
    (7, 0, 260, 80, 0, 80),
    (8, 0, 260, 130, 0, 80),
]


def evaluate(tools, expression, await_promise=False):
    answer = tools.call("Runtime.evaluate", expression=expression, awaitPromise=await_promise, returnByValue=True)
    if "exceptionDetails" in answer:
        raise RuntimeError(f"{expression[:80]}: " + json.dumps(answer["exceptionDetails"])[:1500])
    return answer["result"].get("value")


def wait_until(tools, expression, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if evaluate(tools, expression):
            return True
        time.sleep(0.05)
    return False


def first_difference(a, b, width):
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 4] != b[i:i + 4]:
            p = i // 4
            return f"pixel ({p % width}, {p // width}): page {a[i:i + 4].hex()}, native {b[i:i + 4].hex()}"
    return f"lengths {len(a)} and {len(b)}"


def write_png(path, width, height):
    """A plain grey gradient PNG, written here (zlib only)."""
    row = bytes(((x * 255) // max(1, width - 1)) for x in range(width))
    raw = b"".join(b"\0" + row for _ in range(height))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def pick_file(tools, path):
    document = tools.call("DOM.getDocument")["root"]["nodeId"]
    node = tools.call("DOM.querySelector", nodeId=document, selector="#file")["nodeId"]
    evaluate(tools, "document.getElementById('message').textContent = ''")
    tools.call("DOM.setFileInputFiles", files=[path], nodeId=node)
    if not wait_until(tools, "document.getElementById('message').textContent !== ''", 10):
        return None
    return evaluate(tools, "document.getElementById('message').textContent")


def drag(tools, x0, y0, x1, y1):
    press = dict(button="left", clickCount=1)
    tools.call("Input.dispatchMouseEvent", type="mouseMoved", x=x0, y=y0)
    tools.call("Input.dispatchMouseEvent", type="mousePressed", x=x0, y=y0, buttons=1, **press)
    for k in range(1, 11):
        tools.call("Input.dispatchMouseEvent", type="mouseMoved", x=x0 + (x1 - x0) * k / 10,
                   y=y0 + (y1 - y0) * k / 10, buttons=1, button="left")
    tools.call("Input.dispatchMouseEvent", type="mouseReleased", x=x1, y=y1, buttons=0, **press)


def check(tools, args, work):
    problems = []
    evaluate(tools, "window.kafxPlay.ready", await_promise=True)

    # Frames advance, and what they show changes (the water, the sails).
    canvas_hash = ("(() => { const c = document.getElementById('view'); "
                   "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; "
                   "let h = 0; for (let i = 0; i < d.length; i += 7) h = (h * 31 + d[i]) | 0; return h; })()")
    first, shown = evaluate(tools, "window.kafxPlay.frames"), evaluate(tools, canvas_hash)
    time.sleep(1.0)
    later, shown_later = evaluate(tools, "window.kafxPlay.frames"), evaluate(tools, canvas_hash)
    if later - first < 5:
        problems.append(f"{later - first} frames painted in a second")
    if shown == shown_later:
        problems.append("the canvas shows the same picture a second later")
    if "frame time" not in evaluate(tools, "document.getElementById('timing').textContent"):
        problems.append("no frame time shown")

    # A drag moves the effect by as much as the pointer, in the picture's
    # pixels; then the arrow keys.
    rect = evaluate(tools, "(() => { const r = document.getElementById('view').getBoundingClientRect(); "
                           "return [r.left, r.top, r.width, r.height]; })()")
    scale = 640 / rect[2]
    before = evaluate(tools, "window.kafxPlay.position()")
    x0, y0 = rect[0] + before[0] / scale, rect[1] + before[1] / scale
    drag(tools, x0, y0, x0 - 120, y0 + 60)
    after = evaluate(tools, "window.kafxPlay.position()")
    want = [before[0] - 120 * scale, before[1] + 60 * scale]
    if abs(after[0] - want[0]) > 1.5 or abs(after[1] - want[1]) > 1.5:
        problems.append(f"the drag moved the effect from {before} to {after}, not to about {want}")
    frames_then = evaluate(tools, "window.kafxPlay.frames")
    tools.call("Input.dispatchKeyEvent", type="rawKeyDown", key="ArrowRight", code="ArrowRight",
               windowsVirtualKeyCode=39)
    tools.call("Input.dispatchKeyEvent", type="keyUp", key="ArrowRight", code="ArrowRight", windowsVirtualKeyCode=39)
    keyed = evaluate(tools, "window.kafxPlay.position()")
    if keyed != [after[0] + 4, after[1]]:
        problems.append(f"the right arrow moved the effect from {after} to {keyed}")
    if not wait_until(tools, f"window.kafxPlay.frames > {frames_then + 2}", 5):
        problems.append("frames stopped after the drag")

    # Every effect of the menu, nearest and smooth, paints frames.
    for effect in range(10):
        for smooth in ("false", "true"):
            evaluate(tools, "(() => { const e = document.getElementById('effect'); e.value = '%d'; "
                            "e.dispatchEvent(new Event('change')); const s = document.getElementById('smooth'); "
                            "s.checked = %s; s.dispatchEvent(new Event('change')); })()" % (effect, smooth))
            if not wait_until(tools, "window.kafxPlay.frames > %d" % evaluate(tools, "window.kafxPlay.frames"), 5):
                problems.append(f"effect {effect} (smooth {smooth}) paints no frames")
    evaluate(tools, "(() => { const e = document.getElementById('effect'); e.value = '0'; "
                    "e.dispatchEvent(new Event('change')); })()")

    # The replays, against the native build's.
    for replay in REPLAYS:
        page = evaluate(tools, "window.kafxPlay.replay(%s)" % ", ".join(map(str, replay)))
        out = os.path.join(work, "native.rgba")
        subprocess.run([args.frame_tool, *map(str, replay), out], check=True)
        with open(out, "rb") as f:
            native = f.read()
        if page is None:
            problems.append(f"the page could not replay {replay}")
            continue
        page = base64.b64decode(page)
        if page != native:
            problems.append(f"replay {replay} differs from the native build's: {first_difference(page, native, 640)}")

    shot = tools.call("Page.captureScreenshot", format="png")
    with open(os.path.join(args.out, "play.png"), "wb") as f:
        f.write(base64.b64decode(shot["data"]))

    # Bad input: a file that is not a picture, then one too large.
    text = os.path.join(work, "notes.png")
    with open(text, "w") as f:
        f.write("not a picture, whatever its name says\n")
    said = pick_file(tools, text)
    if not said or "not a picture" not in said:
        problems.append(f"a file that is not a picture: the page says {said!r}")
    if evaluate(tools, "window.kafxPlay.size()") != [640, 480]:
        problems.append("a file that is not a picture replaced the landscape")
    # The same dropped on the picture, as a visitor drags a file onto it.
    evaluate(tools, "document.getElementById('message').textContent = ''")
    evaluate(tools, "(() => { const t = new DataTransfer(); "
                    "t.items.add(new File(['a list of things to do'], 'todo.txt', {type: 'text/plain'})); "
                    "document.getElementById('stage').dispatchEvent(new DragEvent('drop', {dataTransfer: t, "
                    "bubbles: true, cancelable: true})); })()")
    if not wait_until(tools, "document.getElementById('message').textContent !== ''", 10):
        problems.append("a dropped file that is not a picture: the page says nothing")
    elif "not a picture" not in evaluate(tools, "document.getElementById('message').textContent"):
        problems.append("a dropped file that is not a picture: the page says " +
                        repr(evaluate(tools, "document.getElementById('message').textContent")))
    huge = os.path.join(work, "huge.png")
    write_png(huge, 4000, 1500)
    said = pick_file(tools, huge)
    size = evaluate(tools, "window.kafxPlay.size()")
    if not said or "scaled down" not in said or size != [1600, 600]:
        problems.append(f"a 4000 x 1500 picture: the page says {said!r} and paints {size}")
    if not wait_until(tools, "window.kafxPlay.frames > %d" % evaluate(tools, "window.kafxPlay.frames"), 5):
        problems.append("no frames painted on the picture handed in")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--frame-tool", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()

    page = os.path.abspath(args.page)
    folder = os.path.dirname(page)
    for name in ("play.html", "play.js", "kafx-play.js", "kafx-play.wasm"):
        if not os.path.exists(os.path.join(folder, name)):
            # A build without the WebAssembly side (ctest run before
            # scripts/web): skipped, not failed; scripts/test checks the page
            # was written before it runs the suite.
            print(f"SKIP: {os.path.join(folder, name)} is missing: scripts/web builds the page")
            return 77
    os.makedirs(args.out, exist_ok=True)
    server = serve(folder)
    profile = tempfile.mkdtemp(prefix="kafx-chromium-")
    work = tempfile.mkdtemp(prefix="kafx-play-test-")
    browser = None
    problems = []
    try:
        browser, port = start_chromium(args.chromium, profile, window="1200,900")
        tools = open_page(port, server, page, ("Runtime", "Log", "Page", "Network", "DOM"), 1200, 900)
        url = f"http://127.0.0.1:{server.server_address[1]}/{os.path.basename(page)}"
        problems += check(tools, args, work)
        problems += errors_logged(tools.events)
        for e in tools.events:
            p = e.get("params", {})
            if e["method"] == "Network.loadingFailed":
                problems.append(f"request failed: {p.get('errorText')} ({p.get('type')})")
            elif e["method"] == "Network.responseReceived" and p["response"]["status"] >= 400:
                problems.append(f"request failed: {p['response']['url']} answered {p['response']['status']}")
            elif e["method"] == "Network.requestWillBeSent" and not p["request"]["url"].startswith(
                    (url.rsplit("/", 1)[0] + "/", "data:", "blob:")):
                problems.append(f"a request outside the page's folder: {p['request']['url']}")
    finally:
        if browser:
            browser.kill()
            browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)

    print(f"{len(REPLAYS)} replays compared with the native build; screenshot: {os.path.join(args.out, 'play.png')}")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
