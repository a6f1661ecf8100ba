#!/usr/bin/python3
"""What a page gets on each drawing path.

Starts a candidate (the benchmark build of the program, or bare) under its
own Xvfb and session bus with the given environment, lets it load a probe
page from a loopback server, and prints what the page found: WebGL and
WebGL 2 (with the renderer's name) and whether a WebGL canvas cleared to
green reaches the screen, the 3D-transform media feature, WebGPU,
and whether a back-facing element with `backface-visibility: hidden` was
drawn (it is not when 3D transforms are rendered; flattened, it is). Also
prints the tree's Private_Dirty one second after the load.

    python3 bench/render_probe.py --first-paint B/qm_bench_first_paint \
        [--port N] [--env NAME=VALUE ...] -- B/quillmere_bench
    python3 bench/render_probe.py ... -- B/qm_bench_bare http://127.0.0.1:$(cat B/quillmere_bench.port)/

The port is by default the one the build wrote beside the program
(B/quillmere_bench.port, from QM_BENCH_PORT).
"""

import argparse
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BACKFACE = "ff00ff"  # the back-facing element's colour
WEBGL_GREEN = "00ff00"  # what the WebGL canvas is cleared to

PROBE_PAGE = b"""<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>drawing path probe</title>
<style>
html, body { margin: 0; height: 100%; background: #eef2f8; }
#back { position: fixed; left: 0; top: 0; width: 100%; height: 350px; background: #ff00ff;
        transform: rotateY(180deg); backface-visibility: hidden; }
#gl { position: fixed; left: 0; top: 380px; width: 100%; height: 40px; }
</style></head>
<body><div id="back"></div><canvas id="gl" width="1200" height="40"></canvas>
<script>
function gl(kind) {
  const context = document.createElement('canvas').getContext(kind);
  if (!context) return null;
  const info = context.getExtension('WEBGL_debug_renderer_info');
  return info ? context.getParameter(info.UNMASKED_RENDERER_WEBGL) : context.getParameter(context.RENDERER);
}
function clear_green() {
  const context = document.getElementById('gl').getContext('webgl', { preserveDrawingBuffer: true });
  if (!context) return false;
  context.clearColor(0, 1, 0, 1);
  context.clear(context.COLOR_BUFFER_BIT);
  return true;
}
addEventListener('load', () => {
  const cleared = clear_green();
  const found = {
    webgl: gl('webgl'),
    webgl2: gl('webgl2'),
    transform_3d_media: matchMedia('(-webkit-transform-3d)').matches,
    webgl_cleared: cleared,
    webgpu: 'gpu' in navigator,
    offscreen_canvas_webgl: typeof OffscreenCanvas === 'function' &&
        !!new OffscreenCanvas(4, 4).getContext('webgl'),
  };
  navigator.sendBeacon('/probe', JSON.stringify(found));
});
</script></body></html>
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int,
                        help="by default the one written beside quillmere_bench in the "
                             "directory of --first-paint")
    parser.add_argument("--first-paint", required=True)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("argv", nargs="+")
    args = parser.parse_args()
    if args.port is None:
        written = os.path.join(os.path.dirname(os.path.abspath(args.first_paint)), "quillmere_bench")
        args.port = harness.built_port(written)
        if args.port is None:
            parser.error(f"no {written}.port: give --port")
    found = {}
    arrived = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PROBE_PAGE)))
            self.end_headers()
            self.wfile.write(PROBE_PAGE)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            found.update(json.loads(body))
            arrived.set()
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    session = harness.Session()
    home = tempfile.mkdtemp(prefix="home-", dir=session.dir)
    env = session.environment(home, dict(item.split("=", 1) for item in args.env))
    watcher = subprocess.Popen([args.first_paint, "20000", harness.HOSTED_BLUE, BACKFACE,
                                WEBGL_GREEN], env=env,
                               stdout=subprocess.PIPE, text=True)
    if watcher.stdout.readline().strip() != "ready":
        raise SystemExit("the paint watcher did not start")
    log = open(os.path.join(home, "stderr.log"), "w+")
    child = subprocess.Popen(args.argv, env=env, stdout=log, stderr=log)
    try:
        if not arrived.wait(30):
            log.seek(0)
            raise SystemExit("no probe beacon; output:\n" + log.read())
        time.sleep(1)
        usage, tree = harness.tree_usage(child.pid)
        watcher.kill()
        seen = dict(line.split() for line in watcher.stdout.read().splitlines() if " " in line)
        watcher.wait()
        found["back_face_drawn"] = BACKFACE in seen
        found["webgl_on_screen"] = WEBGL_GREEN in seen
        found["private_dirty_tree_mib"] = round(usage["private_dirty"] / harness.MiB, 1)
        print(json.dumps({"env": args.env, **found}, indent=1))
    finally:
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait()
        harness.clean_up_start(child, {}, log, home)
        session.close()
        server.shutdown()


if __name__ == "__main__":
    main()
