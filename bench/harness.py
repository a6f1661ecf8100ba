#!/usr/bin/python3
"""Side-by-side benchmark of the program against the bare and hop baselines.

Everything is measured from outside the programs: a loopback HTTP server
notes when the hosted page is fetched and when the page's beacons arrive, a
screen watcher notes the first paint of the loading page, and /proc gives
memory and CPU time of each candidate's whole process tree. Candidates run
interleaved, in an order rotated every round, each start with a fresh HOME
and fresh XDG directories, under one Xvfb and one session bus.

Only ratios between candidates of one batch mean anything: absolute times
drift between batches on a shared machine.
"""

import argparse
import contextlib
import http.server
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import types
import urllib.error
import urllib.request

LOADING_GREY = "f5f5f5"  # the loading page's background
HOSTED_BLUE = "eef2f8"  # the stand-in hosted page's background
REFUSAL = "Command plugin:window|start_dragging not allowed by ACL"
MiB = 1024 * 1024


def now_ms():
    return time.monotonic_ns() / 1e6


# The stand-in hosted application: a pale blue page with some text, which posts
# a beacon on its load event and one after two animation frames. Each beacon
# carries the page's own time (wall clock, ms), which the link benchmark
# reads, since there a beacon reaches the server half a round trip late.
HOSTED_PAGE = b"""<!DOCTYPE html>
<html lang="en"><head><meta charset="UTF-8"><title>Quillmere (bench)</title>
<style>body { margin: 0; font-family: sans-serif; background: #eef2f8; color: #222; }
header { padding: 12px 24px; border-bottom: 1px solid #ddd; font-weight: bold; }
main { padding: 24px; }</style></head>
<body><header>Quillmere</header>
<main><h1>Documents</h1><p>The benchmark's stand-in for the hosted application.</p></main>
<script>
const now = () => String(performance.timeOrigin + performance.now());
addEventListener('load', () => {
  navigator.sendBeacon('/beacon/load', now());
  requestAnimationFrame(() => requestAnimationFrame(() => navigator.sendBeacon('/beacon/frame', now())));
});
</script></body></html>
"""

# A plain page for the round-trip measurement from a remote origin, served
# cross-origin isolated so performance.now() has its fine resolution.
ROUND_TRIP_PAGE = b"""<!DOCTYPE html><html lang="en"><head><meta charset="UTF-8">
<title>round trips</title></head><body><p>round trips</p></body></html>"""

# Runs in a page through WebDriver's executeAsyncScript. arguments: what
# ("invoke" or "local"), number of calls, concurrency.
MEASURE_SCRIPT = r"""
const [what, total, concurrency] = arguments;
const done = arguments[arguments.length - 1];
const CMD = 'plugin:window|start_dragging';
const WANT = 'Command plugin:window|start_dragging not allowed by ACL';
async function one() {
  if (what === 'local') {
    const response = await fetch('kiln://localhost/');
    return (await response.text()).includes('Loading Quillmere...');
  }
  try {
    await window.__KILN_INTERNALS__.invoke(CMD);
    return false;
  } catch (error) {
    return error === WANT;
  }
}
async function run(count, lanes) {
  const latencies = [];
  let bad = 0, started = 0;
  const t0 = performance.now();
  async function lane() {
    while (started < count) {
      started++;
      const s = performance.now();
      const ok = await one();
      latencies.push(performance.now() - s);
      if (!ok) bad++;
    }
  }
  await Promise.all(Array.from({ length: lanes }, lane));
  return { total_ms: performance.now() - t0, latencies, bad };
}
async function schemeReachable() {
  try {
    await fetch('ipc://localhost/probe', { method: 'POST', body: '{}',
                                           headers: { 'Content-Type': 'application/json' } });
    return true;
  } catch (error) {
    return false;
  }
}
(async () => {
  try {
    let resolution = Infinity, last = performance.now();
    for (let k = 0; k < 200000; k++) {
      const t = performance.now();
      if (t > last) { resolution = Math.min(resolution, t - last); last = t; }
    }
    const reachable = await schemeReachable();
    await run(100, 1);
    const sequential = await run(total, 1);
    const concurrent = await run(total, concurrency);
    done({ resolution, isolated: self.crossOriginIsolated === true, reachable,
           origin: location.origin, sequential, concurrent });
  } catch (error) {
    done({ error: String(error) + ' ' + (error && error.stack) });
  }
})();
"""


class Beacons:
    """What the loopback server saw during the current start."""

    def __init__(self):
        self.lock = threading.Lock()
        self.frame_seen = threading.Event()
        self.reset()

    def reset(self):
        with self.lock:
            self.times = {}
            self.frame_seen.clear()

    def note(self, name):
        with self.lock:
            self.times.setdefault(name, now_ms())
        if name == "frame":
            self.frame_seen.set()

    def get(self, name):
        with self.lock:
            return self.times.get(name)


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """The hosted servers' request handler base: HTTP/1.1 with keep-alive,
    no request log, and reply() for a whole uncached 200 answer."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, content_type="text/html; charset=utf-8", extra=()):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)


def add_loopback_arguments(parser, build_help):
    """The options every script that floods loopback builds takes: the builds
    and the port each one's hosted address names, rounds, CPUs, the start
    timeout, and --json / --table to keep and show a run's figures."""
    parser.add_argument("--build", action="append", default=[], metavar="NAME=PATH:PORT", help=build_help)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpus", help="run the builds with taskset -c CPUS")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--json", help="write every run's figures here")
    parser.add_argument("--table", metavar="JSON", help="only print the table of an earlier --json")


def loopback_builds(items):
    """The --build items as [{"name", "path", "port"}]."""
    builds = []
    for item in items:
        name, rest = item.split("=", 1)
        path, port = rest.rsplit(":", 1)
        builds.append({"name": name, "path": os.path.abspath(path), "port": int(port)})
    return builds


def earlier_run(path):
    """The figures an earlier run wrote with --json."""
    with open(path) as f:
        return json.load(f)


def make_server(port, beacons):
    class Handler(QuietHandler):
        def do_GET(self):
            if self.path == "/":
                beacons.note("get")
                self.reply(HOSTED_PAGE)
            elif self.path in ("/round-trip", "/round-trip-csp"):
                isolation = [("Cross-Origin-Opener-Policy", "same-origin"),
                             ("Cross-Origin-Embedder-Policy", "require-corp")]
                # A page whose content security policy keeps fetch to its own
                # origin: its first command fetch fails, so it uses the
                # message fallback for the rest of its life.
                if self.path.endswith("-csp"):
                    isolation.append(("Content-Security-Policy", "connect-src 'self'"))
                self.reply(ROUND_TRIP_PAGE, extra=isolation)
            else:
                self.send_error(404)

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            if self.path.startswith("/beacon/"):
                beacons.note(self.path[len("/beacon/"):])
                self.reply(b"", "text/plain", (("Access-Control-Allow-Origin", "*"),))
            else:
                self.send_error(404)

    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def built_port(program):
    """The port a build of the bench program was made to hand over to, which
    the build writes beside it as PROGRAM.port (QM_BENCH_PORT), or None."""
    try:
        with open(program + ".port") as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    """One Xvfb and one session bus for the whole benchmark."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="qm-bench-")
        self.children = []
        read_fd, write_fd = os.pipe()
        # -noreset, as a desktop's X server runs: a server that resets when
        # its last client leaves (between two starts) forgets what clients
        # left on it, and GTK keeps the GL visuals it probed on the root
        # window. Without the flag every start would load Mesa in gtk_init,
        # 60-120 ms that a desktop pays once for its first GTK program.
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
             "-br", "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(xvfb)
        os.close(write_fd)
        display = self._read_line(read_fd, 10)
        os.close(read_fd)
        if not display:
            raise RuntimeError("Xvfb did not report a display")
        self.display = ":" + display
        bus = os.path.join(self.dir, "bus")
        self.children.append(subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while not os.path.exists(bus):
            if time.monotonic() > deadline:
                raise RuntimeError("the session bus did not start")
            time.sleep(0.05)
        self.bus = "unix:path=" + bus

    @staticmethod
    def _read_line(fd, timeout):
        import select
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(fd, 64)
            if not chunk:
                break
            data += chunk
        return data.decode().strip()

    def environment(self, home, extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "HOME": home,
        }
        for name, sub in (("XDG_DATA_HOME", ".local/share"), ("XDG_CONFIG_HOME", ".config"),
                          ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state"),
                          ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(home, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[name] = path
        env.update(extra)
        return env

    def close(self):
        for child in reversed(self.children):
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait(5)
        shutil.rmtree(self.dir, ignore_errors=True)


# ---- the process tree, from /proc ----------------------------------------

def proc_stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    # fields[0] is the state (field 3); ppid is field 4, utime 14 ... starttime 22.
    # cpu_ticks counts waited-for children too; own_ticks is the process alone.
    return {"ppid": int(fields[1]), "cpu_ticks": sum(int(x) for x in fields[11:15]),
            "own_ticks": int(fields[11]) + int(fields[12]), "start": int(fields[19])}


def process_tree(root):
    """The root and all its descendants, as {pid: start time}."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proc_stat(int(entry))
            if stat:
                parents[int(entry)] = stat
    tree = {}
    if root in parents:
        tree[root] = parents[root]["start"]
    grew = True
    while grew:
        grew = False
        for pid, stat in parents.items():
            if pid not in tree and stat["ppid"] in tree:
                tree[pid] = stat["start"]
                grew = True
    return tree


def smaps_rollup(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[2] == "kB":
                    values[parts[0].rstrip(":")] = int(parts[1]) * 1024
    except OSError:
        pass
    return values


def tree_usage(root):
    tree = process_tree(root)
    totals = {"private_dirty": 0, "rss": 0, "pss": 0, "uss": 0, "cpu": 0.0}
    ticks = os.sysconf("SC_CLK_TCK")
    host = {}
    for pid in tree:
        m = smaps_rollup(pid)
        stat = proc_stat(pid)
        totals["private_dirty"] += m.get("Private_Dirty", 0)
        totals["rss"] += m.get("Rss", 0)
        totals["pss"] += m.get("Pss", 0)
        totals["uss"] += m.get("Private_Dirty", 0) + m.get("Private_Clean", 0)
        if stat:
            totals["cpu"] += stat["cpu_ticks"] / ticks
        if pid == root:
            host = m
    totals["host_private_dirty"] = host.get("Private_Dirty", 0)
    totals["processes"] = len(tree)
    return totals, tree


def end_tree(child, tree):
    """Ends the candidate, then any of its descendants still left, by PID."""
    if child.poll() is None:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(5)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait(5)
    deadline = time.monotonic() + 5
    for pid, start in tree.items():
        if pid == child.pid:
            continue
        killed = False
        while True:
            stat = proc_stat(pid)
            if not stat or stat["start"] != start:
                break  # gone (or the PID was reused by someone else)
            if time.monotonic() > deadline:
                if killed:
                    print(f"process {pid} outlived SIGKILL; leaving it", file=sys.stderr)
                    break
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    break
                killed = True
                deadline = time.monotonic() + 2
            time.sleep(0.02)


def clean_up_start(child, tree, log, home):
    """Ends a start's process tree (read now if it was not read before) and
    removes its home."""
    end_tree(child, tree or process_tree(child.pid))
    log.close()
    shutil.rmtree(home, ignore_errors=True)


# ---- candidates ------------------------------------------------------------

class Candidate:
    def __init__(self, name, argv, shows_loading_page, env=None):
        self.name = name
        self.argv = argv
        self.shows_loading_page = shows_loading_page
        self.env = env or {}


def start_once(session, beacons, candidate, args, extra_env):
    home = tempfile.mkdtemp(prefix="home-", dir=session.dir)
    env = session.environment(home, {**extra_env, **candidate.env})
    colours = [HOSTED_BLUE] + ([LOADING_GREY] if candidate.shows_loading_page else [])
    watcher = subprocess.Popen([args.first_paint, str(int(args.timeout * 1000) + 5000)] + colours,
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    import select
    ready, _, _ = select.select([watcher.stdout], [], [], 10)
    if not ready or watcher.stdout.readline().strip() != "ready":
        watcher.kill()
        watcher.wait()
        raise RuntimeError("first-paint watcher failed: " + watcher.stderr.read())
    beacons.reset()
    log = open(os.path.join(home, "stderr.log"), "w+")
    taskset = ["taskset", "-c", args.cpus] if args.cpus else []
    t0 = now_ms()
    child = subprocess.Popen(taskset + candidate.argv, env=env, stdout=log, stderr=log)
    result = {}
    tree = {}
    try:
        if not beacons.frame_seen.wait(args.timeout):
            log.seek(0)
            raise RuntimeError(f"{candidate.name}: no frame beacon within {args.timeout} s "
                               f"(exit {child.poll()}): {log.read()[-2000:]}")
        loaded = beacons.get("load")
        time.sleep(max(0.0, (loaded + 1000 - now_ms()) / 1000))
        usage, tree = tree_usage(child.pid)
        result = {"get": beacons.get("get") - t0, "load": loaded - t0,
                  "frame": beacons.get("frame") - t0}
        result.update(usage)
        # Whatever the watcher has not seen by now was never painted.
        if watcher.poll() is None:
            watcher.kill()
        seen = dict(line.split() for line in watcher.stdout.read().splitlines() if " " in line)
        watcher.wait()
        result["paint"] = int(seen[LOADING_GREY]) / 1e6 - t0 if LOADING_GREY in seen else None
        result["hosted_paint"] = int(seen[HOSTED_BLUE]) / 1e6 - t0 if HOSTED_BLUE in seen else None
        result["loading_page_seen"] = 1 if LOADING_GREY in seen else 0
    finally:
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait()
        clean_up_start(child, tree, log, home)
    return result


# ---- statistics -------------------------------------------------------------

def summary(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    if len(values) >= 4:
        q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    else:
        q1, q3 = values[0], values[-1]
    return {"median": statistics.median(values), "q1": q1, "q3": q3, "min": values[0],
            "max": values[-1], "n": len(values)}


def percentile(values, p):
    values = sorted(values)
    if not values:
        return None
    k = min(len(values) - 1, max(0, round(p / 100 * (len(values) - 1))))
    return values[k]


STARTUP_METRICS = [
    ("paint", "loading page painted", "ms", 1),
    ("get", "hosted page GET", "ms", 1),
    ("load", "hosted page load", "ms", 1),
    ("frame", "two frames after load", "ms", 1),
    ("hosted_paint", "hosted page painted", "ms", 1),
    ("private_dirty", "Private_Dirty, tree", "MiB", MiB),
    ("host_private_dirty", "Private_Dirty, UI process", "MiB", MiB),
    ("rss", "RSS, tree", "MiB", MiB),
    ("pss", "PSS, tree (not judged)", "MiB", MiB),
    ("uss", "USS, tree (not judged)", "MiB", MiB),
    ("cpu", "CPU time, tree", "s", 1),
    ("processes", "processes in tree", "", 1),
    ("loading_page_seen", "starts showing the loading page", "count", 1),
]


def print_startup(results, names, extra_ratios=()):
    """One row per figure: each candidate's median [interquartile range]
    (min-max), then the ratios of the medians to bare and to hop, then those
    asked for with --ratio."""
    ratios = [(n, "bare") for n in names if n != "bare" and "bare" in names]
    ratios += [(n, "hop") for n in names if n not in ("bare", "hop") and "hop" in names]
    ratios += [r for r in extra_ratios if r not in ratios and r[0] in names and r[1] in names]
    print()
    widths = [max(13, len(a) + len(b) + 3) for a, b in ratios]
    print(f"{'figure':32}" + "".join(f"{n:>34}" for n in names) +
          "".join(f"{a + '/' + b:>{w}}" for (a, b), w in zip(ratios, widths)))
    table = {}
    for key, label, unit, scale in STARTUP_METRICS:
        def fmt(v):
            v = v / scale
            return f"{v:.0f}" if unit == "ms" else f"{v:.1f}" if unit == "MiB" else f"{v:.2f}"
        row = f"{label + (' (' + unit + ')' if unit else ''):32}"
        medians = {}
        if unit == "count":
            for name in names:
                values = [r.get(key) for r in results[name] if r.get(key) is not None]
                row += f"{f'{sum(values)} of {len(values)}':>34}"
            print(row)
            continue
        for name in names:
            s = summary([r.get(key) for r in results[name]])
            if s is None:
                row += f"{'n/a':>34}"
                continue
            medians[name] = s["median"]
            table.setdefault(key, {})[name] = s
            row += f"{fmt(s['median']) + ' [' + fmt(s['q1']) + '-' + fmt(s['q3']) + '] (' + fmt(s['min']) + '-' + fmt(s['max']) + ')':>34}"
        for (a, b), w in zip(ratios, widths):
            row += f"{medians[a] / medians[b]:>{w}.3f}" if medians.get(a) and medians.get(b) else f"{'':>{w}}"
        print(row)
    print("cells: median [interquartile range] (min-max); ratios of medians. The loading page's "
          "paint is over the starts that showed it.")
    return table


# ---- WebDriver (attach mode), for the in-page measurements -------------------

def wd(base, method, path, body=None, timeout=30):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"} if data else {})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return json.loads(response.read() or b"{}").get("value")
    except urllib.error.HTTPError as error:
        raise RuntimeError(f"WebDriver {method} {path}: {error.code} {error.read()[:500]!r}")


@contextlib.contextmanager
def attached_start(session, beacons, name, argv, args, extra_env):
    """Starts `argv` with automation on and WebDriver attached to it, waits for
    the hosted page's frame beacon, and yields the start: `child`, `log` (its
    stdout and stderr), `base` (WebDriver's address) and `path` (the WebDriver
    session's path). Ends the start's process tree and removes its home after."""
    home = tempfile.mkdtemp(prefix="home-", dir=session.dir)
    inspector = free_port()
    env = session.environment(home, {**extra_env, "KILN_WEBVIEW_AUTOMATION": "true",
                                     "WEBKIT_INSPECTOR_SERVER": f"127.0.0.1:{inspector}"})
    beacons.reset()
    log = open(os.path.join(home, "stderr.log"), "w+")
    taskset = ["taskset", "-c", args.cpus] if args.cpus else []
    child = subprocess.Popen(taskset + argv, env=env, stdout=log, stderr=log)
    driver = None
    tree = {}
    try:
        if not beacons.frame_seen.wait(args.timeout):
            raise RuntimeError(f"{name}: the hosted page did not load")
        port = free_port()
        driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1",
                                   f"--target=127.0.0.1:{inspector}"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        base = f"http://127.0.0.1:{port}"
        session_id = None
        deadline = time.monotonic() + 30
        while session_id is None:
            try:
                session_id = wd(base, "POST", "/session", {"capabilities": {"alwaysMatch": {}}},
                                timeout=10)["sessionId"]
            except (OSError, RuntimeError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.25)
        s = f"/session/{session_id}"
        wd(base, "POST", s + "/timeouts", {"script": 300000, "pageLoad": 30000})
        yield types.SimpleNamespace(child=child, log=log, base=base, path=s)
        tree = process_tree(child.pid)
        try:
            wd(base, "DELETE", s, timeout=5)
        except (OSError, RuntimeError):
            pass
    finally:
        if driver:
            driver.terminate()
            try:
                driver.wait(5)
            except subprocess.TimeoutExpired:
                driver.kill()
                driver.wait()
        clean_up_start(child, tree, log, home)


def round_trip_once(session, beacons, name, argv, args, extra_env):
    with attached_start(session, beacons, name, argv, args, extra_env) as start:
        out = {}
        pages = [("remote", f"http://127.0.0.1:{args.port}/round-trip", ["invoke"]),
                 ("remote-csp", f"http://127.0.0.1:{args.port}/round-trip-csp", ["invoke"]),
                 ("local", "kiln://localhost/", ["invoke", "local"])]
        for page, url, kinds in pages:
            wd(start.base, "POST", start.path + "/url", {"url": url})
            for kind in kinds:
                value = wd(start.base, "POST", start.path + "/execute/async",
                           {"script": MEASURE_SCRIPT, "args": [kind, args.calls, 16]}, timeout=320)
                if "error" in value:
                    raise RuntimeError(f"{name} {page} {kind}: {value['error']}")
                out[f"{page}.{kind}"] = value
        return out


def print_round_trips(samples, names):
    print()
    print("Round trips (medians over rounds; p50/p99 in microseconds, rate in calls per second)")
    keys = sorted({k for name in names for run in samples[name] for k in run})
    table = {}
    for key in keys:
        for name in names:
            runs = [run[key] for run in samples[name] if key in run]
            if not runs:
                continue
            first = runs[0]
            row = {"isolated": first["isolated"], "resolution_us": first["resolution"] * 1000,
                   "scheme_reachable": first["reachable"], "origin": first["origin"]}
            for mode in ("sequential", "concurrent"):
                p50 = statistics.median(percentile(r[mode]["latencies"], 50) for r in runs) * 1000
                p99 = statistics.median(percentile(r[mode]["latencies"], 99) for r in runs) * 1000
                mean = statistics.median(r[mode]["total_ms"] / len(r[mode]["latencies"]) for r in runs) * 1000
                rate = statistics.median(len(r[mode]["latencies"]) / r[mode]["total_ms"] * 1000 for r in runs)
                bad = sum(r[mode]["bad"] for r in runs)
                row[mode] = {"p50_us": p50, "p99_us": p99, "mean_us": mean, "per_s": rate, "bad": bad}
            table.setdefault(key, {})[name] = row
    for key, by_name in table.items():
        print(f"\n{key}:")
        for name, row in by_name.items():
            print(f"  {name:10} origin {row['origin']}, ipc scheme reachable: {row['scheme_reachable']}, "
                  f"timer resolution {row['resolution_us']:.0f} us (isolated: {row['isolated']})")
            for mode in ("sequential", "concurrent"):
                m = row[mode]
                print(f"    {mode:10} p50 {m['p50_us']:8.0f}  p99 {m['p99_us']:8.0f}  mean {m['mean_us']:8.0f}"
                      f"  {m['per_s']:9.0f}/s  wrong answers {m['bad']}")
        if "bare" in by_name and "program" in by_name:
            b, p = by_name["bare"], by_name["program"]
            print(f"  program/bare: sequential p50 {p['sequential']['p50_us'] / b['sequential']['p50_us']:.2f}"
                  f" (mean {p['sequential']['mean_us'] / b['sequential']['mean_us']:.2f}),"
                  f" 16-concurrent rate {p['concurrent']['per_s'] / b['concurrent']['per_s']:.2f}")
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--hop", required=True)
    parser.add_argument("--first-paint", required=True)
    parser.add_argument("--port", type=int,
                        help="loopback port the program hands over to; by default the one its "
                             "build wrote beside it (PROGRAM.port, from QM_BENCH_PORT)")
    parser.add_argument("--micro", help="the asset lookup micro-benchmark")
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--round-trip-rounds", type=int, default=6)
    parser.add_argument("--calls", type=int, default=2000)
    parser.add_argument("--only", action="append",
                        choices=["startup", "nocomp", "roundtrip", "micro"],
                        help="run only these sections (repeatable); default all")
    parser.add_argument("--candidates", default="bare,hop,program")
    parser.add_argument("--cpus", help="run the candidates with taskset -c CPUS, e.g. 0,1")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--extra-env", action="append", default=[],
                        help="NAME=VALUE for every candidate (for trying ideas)")
    parser.add_argument("--variant", action="append", default=[], metavar="NAME:BASE:ENV=V[,ENV=V]",
                        help="an extra candidate: BASE (bare, hop or program) started with these "
                             "environment variables, e.g. hop-empty:hop:HOP_PAGE=/tmp/empty.html")
    parser.add_argument("--build", action="append", default=[], metavar="NAME:PATH",
                        help="an extra candidate: another build of the program's bench target, "
                             "e.g. program-before:/tmp/before/build/bench/quillmere_bench")
    parser.add_argument("--ratio", action="append", default=[], metavar="A/B",
                        help="another column of start-up ratios, candidate A's medians over B's, "
                             "e.g. program/program-nosandbox")
    parser.add_argument("--json", help="write all samples and summaries here")
    args = parser.parse_args()
    built = built_port(args.program)
    if args.port is None:
        if built is None:
            parser.error(f"no {args.program}.port beside the program: give --port")
        args.port = built
    elif built is not None and built != args.port:
        parser.error(f"--port {args.port}, but {args.program} was built for port {built}")
    for build in args.build:
        path = build.split(":", 1)[-1]
        other = built_port(path)
        if other is not None and other != args.port:
            parser.error(f"--build {build} was built for port {other}, not {args.port}")
    sections = args.only or ["startup", "nocomp", "roundtrip", "micro"]
    extra_env = dict(item.split("=", 1) for item in args.extra_env)
    url = f"http://127.0.0.1:{args.port}/"
    every = {
        "bare": Candidate("bare", [args.bare, url], False),
        "hop": Candidate("hop", [args.hop, url], True),
        "program": Candidate("program", [args.program], True),
        # The web process in WebKit's bubblewrap sandbox, as the program runs
        # it, and the program with the sandbox off (WebKit turns it off when
        # this variable is set to anything but "0").
        "bare-sandbox": Candidate("bare-sandbox", [args.bare, url], False, {"BARE_SANDBOX": "1"}),
        "program-nosandbox": Candidate("program-nosandbox", [args.program], True,
                                       {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}),
    }
    for build in args.build:
        name, path = build.split(":", 1)
        every[name] = Candidate(name, [path], True)
    for variant in args.variant:
        name, base, settings = (variant.split(":", 2) + [""])[:3]
        env = dict(item.split("=", 1) for item in settings.split(",") if item)
        every[name] = Candidate(name, every[base].argv, every[base].shows_loading_page, env)
    names = [n for n in args.candidates.split(",") if n in every]
    names += [v.split(":", 1)[0] for v in args.build + args.variant if v.split(":", 1)[0] not in names]
    report = {"date": time.strftime("%Y-%m-%d %H:%M"), "cpus": args.cpus or f"all ({os.cpu_count()})",
              "rounds": args.rounds}
    report["port"] = args.port
    print(f"{report['date']}, {os.cpu_count()} CPUs on the machine, candidates on {report['cpus']}, "
          f"{args.rounds} rounds, hosted page on port {args.port}, load average "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}")

    beacons = Beacons()
    server = make_server(args.port, beacons)
    session = Session()
    try:
        for section, env in (("startup", {}), ("nocomp", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})):
            if section not in sections:
                continue
            env = {**extra_env, **env}
            print(f"\n== Start-up and memory{' with WEBKIT_DISABLE_COMPOSITING_MODE=1' if env else ''}")
            results = {n: [] for n in names}
            # One start of each, not counted: it fills the page cache and
            # lets the session bus activate the desktop portal that GTK asks
            # for, which on a desktop is already running.
            for name in names:
                start_once(session, beacons, every[name], args, env)
            for round_index in range(args.rounds):
                order = names[round_index % len(names):] + names[:round_index % len(names)]
                for name in order:
                    results[name].append(start_once(session, beacons, every[name], args, env))
                print(f"  round {round_index + 1}/{args.rounds} done", file=sys.stderr)
            report[section] = {"samples": results, "summary": print_startup(
                results, names, [tuple(r.split("/", 1)) for r in args.ratio])}
        if "roundtrip" in sections:
            rt = {"bare": [args.bare, url, "--round-trip"], "program": [args.program]}
            rt = {n: v for n, v in rt.items() if n in names}
            samples = {n: [] for n in rt}
            if "startup" not in sections and "nocomp" not in sections:
                for name in names:
                    start_once(session, beacons, every[name], args, extra_env)
            for round_index in range(args.round_trip_rounds):
                order = list(rt) if round_index % 2 == 0 else list(rt)[::-1]
                for name in order:
                    samples[name].append(round_trip_once(session, beacons, name, rt[name], args, extra_env))
            report["roundtrip"] = print_round_trips(samples, list(rt))
        if "micro" in sections and args.micro:
            print("\n== Asset lookup micro-benchmark")
            sys.stdout.flush()
            subprocess.run([args.micro, "--benchmark_min_time=0.5"], check=True, timeout=120)
    finally:
        session.close()
        server.shutdown()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1)


if __name__ == "__main__":
    main()
