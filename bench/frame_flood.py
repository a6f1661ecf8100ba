#!/usr/bin/python3
"""How fast the hosted page's own bridge calls are answered while a frame floods.

Each build is the loopback program (its hosted address compiled in as
http://127.0.0.1:PORT/), started with automation on and WebDriver attached,
as bench/harness.py starts it for round trips. The hosted page adds an
iframe of another site (http://127.0.0.2:<free port>/flood), whose own
script floods the command transport for as long as it lives, and then times
its own `__KILN_INTERNALS__.invoke('plugin:window|start_dragging')` calls,
one after the other, each checked to reject with the ACL refusal.

Floods (`--flood`, repeatable):
  none     the frame is there and idle: the figure without a flood
  scheme   POSTs to ipc://localhost with bodies of --size bytes and a wrong
           key, --in-flight of them at once, each answered one replaced by
           a new one (the frame cannot learn the run's key)
  nokey    the same without the key header
  simple   the same as a request that needs no CORS preflight: a text/plain
           body and no header of its own
  message  fallback messages of --size bytes (a well-formed message with a
           wrong key and a long payload) posted to the "ipc" message
           handler, --in-flight of them every --gap ms (0: every time the
           frame's event loop comes round)

While the page times its calls, the UI process's threads and those of its
web and network processes are sampled from /proc (CPU per thread), so the
table says which process and thread the flood keeps busy. The page also
times its own event loop (setTimeout 0 round trips) before its calls: a
slow event loop is the shared web process, not the UI process.

Only the standard library; needs Xvfb, dbus-daemon and WebKitWebDriver.
"""

import argparse
import http.server
import json
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (MiB, REFUSAL, Beacons, QuietHandler, Session, add_loopback_arguments,  # noqa: E402
                     attached_start, earlier_run, free_port, loopback_builds, make_server,
                     process_tree, wd)

FLOODS = ["none", "scheme", "nokey", "simple", "message"]
COMMAND = "plugin:window|start_dragging"
FRAME_HOST = "127.0.0.2"

# The flooding frame. It starts when it loads, tells its parent once the
# first requests are on their way, and answers "stop" with its counts.
FLOOD_PAGE = r"""<!DOCTYPE html><title>flood</title><script>
const q = new URLSearchParams(location.search);
const kind = q.get('kind'), inFlight = Number(q.get('n')), size = Number(q.get('size')), gap = Number(q.get('gap'));
const counts = { sent: 0, failed: 0, answered: {}, started: performance.now() };
let running = kind !== 'none';
const payload = 'a'.repeat(Math.max(0, size - 120));
const jsonBody = '"' + payload + '"';
const url = 'ipc://localhost/plugin%3Awindow%7Cstart_dragging';
const headers = { 'Content-Type': 'application/json', 'Kiln-Callback': '1', 'Kiln-Error': '2' };
if (kind === 'scheme') headers['Kiln-Invoke-Key'] = 'not-the-run-key';
const init = kind === 'simple' ? { method: 'POST', body: payload, headers: { 'Content-Type': 'text/plain' } }
                               : { method: 'POST', body: jsonBody, headers };
const one = () => {
  counts.sent++;
  fetch(url, init).then(async (r) => {
    const text = r.status + ' ' + (await r.text()).slice(0, 60);
    counts.answered[text] = (counts.answered[text] || 0) + 1;
  }, () => { counts.failed++; }).finally(() => { if (running) one(); });
};
const message = JSON.stringify({ cmd: 'plugin:window|start_dragging', callback: 1, error: 2,
                                 payload, __KILN_INVOKE_KEY__: 'not-the-run-key' });
const post = () => {
  if (!running) return;
  for (let i = 0; i < inFlight; i++) { counts.sent++; window.webkit.messageHandlers.ipc.postMessage(message); }
  setTimeout(post, gap);
};
if (kind === 'scheme' || kind === 'nokey' || kind === 'simple') for (let i = 0; i < inFlight; i++) one();
if (kind === 'message') post();
window.addEventListener('message', (e) => {
  if (e.data !== 'stop') return;
  running = false;
  counts.seconds = (performance.now() - counts.started) / 1000;
  parent.postMessage(JSON.stringify(counts), '*');
});
setTimeout(() => parent.postMessage('flooding', '*'), 0);
</script>"""

# Run in the hosted page through WebDriver. args: frame address, calls,
# warm-up seconds.
TIME_CALLS = r"""
const done = arguments[arguments.length - 1];
const [address, calls, warmUp] = arguments;
(async () => {
  const frame = document.createElement('iframe');
  const started = new Promise((resolve) => window.addEventListener('message', function on(e) {
    if (e.data === 'flooding') { window.removeEventListener('message', on); resolve(); }
  }));
  frame.src = address;
  document.body.appendChild(frame);
  await Promise.race([started, new Promise((r) => setTimeout(r, 20000))]);
  await new Promise((r) => setTimeout(r, warmUp * 1000));
  const loop = [];
  for (let i = 0; i < 20; i++) {
    const t = performance.now();
    await new Promise((r) => setTimeout(r, 0));
    loop.push(performance.now() - t);
  }
  const latencies = [];
  let wrong = 0;
  const began = performance.now();
  for (let i = 0; i < calls; i++) {
    const t = performance.now();
    const outcome = await window.__KILN_INTERNALS__.invoke('COMMAND').then(() => 'resolved', (e) => e);
    latencies.push(performance.now() - t);
    if (outcome !== 'REFUSAL') wrong++;
  }
  const total = performance.now() - began;
  const counts = new Promise((resolve) => window.addEventListener('message', function on(e) {
    if (e.data !== 'flooding') { window.removeEventListener('message', on); resolve(JSON.parse(e.data)); }
  }));
  frame.contentWindow.postMessage('stop', '*');
  const frameCounts = await Promise.race([counts, new Promise((r) => setTimeout(() => r(null), 30000))]);
  frame.remove();
  done({ latencies, wrong, total, loop, frame: frameCounts });
})().catch((e) => done({ thrown: String(e && e.stack || e) }));
""".replace("COMMAND", COMMAND).replace("REFUSAL", REFUSAL)


def frame_server():
    class Handler(QuietHandler):
        def do_GET(self):
            if self.path.startswith("/flood"):
                self.reply(FLOOD_PAGE.encode())
            else:
                self.send_error(404)

    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer((FRAME_HOST, free_port()), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def thread_ticks(pid):
    """{(pid, tid, process name, thread name): user + system ticks}."""
    out = {}
    try:
        with open(f"/proc/{pid}/comm") as f:
            process = f.read().strip()
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        out[(pid, int(tid), process, name)] = int(fields[11]) + int(fields[12])
    return out


def tree_threads(root):
    out = {}
    for pid in process_tree(root):
        out.update(thread_ticks(pid))
    return out


TICK = os.sysconf("SC_CLK_TCK")


def busiest(before, after, seconds, root, top=6):
    """The threads that used most CPU between two samples, as
    [label, share of one CPU]."""
    rows = []
    for key, ticks in after.items():
        used = ticks - before.get(key, 0)
        if used <= 0:
            continue
        pid, tid, process, name = key
        who = "UI" if pid == root else process
        label = f"{who}:{'main' if tid == pid else name}"
        rows.append((label, used / TICK / seconds))
    rows.sort(key=lambda r: -r[1])
    return [[label, round(share, 2)] for label, share in rows[:top]]


def run_once(session, beacons, frames, build, flood, args):
    out = {"build": build["name"], "flood": flood}
    argv = [build["path"]]
    if build["bare"]:
        argv += [f"http://127.0.0.1:{build['port']}/", "--round-trip"]
    with attached_start(session, beacons, build["name"], argv, args, build["env"]) as start:
        wd(start.base, "POST", start.path + "/timeouts", {"script": 600000, "pageLoad": 30000})
        address = (f"http://{FRAME_HOST}:{frames.server_address[1]}/flood?kind={flood}"
                   f"&n={args.in_flight}&size={args.size}&gap={args.gap}")
        before = {}
        stamp = {}

        # Samples the threads once the frame has flooded for the warm-up,
        # about when the page starts its calls.
        def sample_later():
            time.sleep(args.warm_up + 0.5)
            stamp["t"] = time.monotonic()
            before.update(tree_threads(start.child.pid))

        sampler = threading.Thread(target=sample_later, daemon=True)
        sampler.start()
        try:
            value = wd(start.base, "POST", start.path + "/execute/async",
                       {"script": TIME_CALLS, "args": [address, args.calls, args.warm_up]},
                       timeout=args.limit)
        except (OSError, RuntimeError) as error:
            # WebDriver's own commands go through the UI process's main loop:
            # when that loop is buried, the script's answer never comes.
            value = {"error": str(error)[:200]}
        after = tree_threads(start.child.pid)
        seconds = time.monotonic() - stamp.get("t", time.monotonic())
        sampler.join(5)
        if "thrown" in value:
            raise RuntimeError(f"{build['name']} {flood}: the page threw {value['thrown']}")
        threads = busiest(before, after, seconds, start.child.pid) if before and seconds > 0 else []
        if "error" in value:
            out.update({"error": value["error"], "threads": threads, "exit": start.child.poll()})
            return out
        lat = value["latencies"]
        out.update({
            "median_ms": statistics.median(lat), "max_ms": max(lat),
            "p90_ms": sorted(lat)[int(0.9 * (len(lat) - 1))], "calls": len(lat),
            "wrong": value["wrong"], "loop_median_ms": statistics.median(value["loop"]),
            "loop_max_ms": max(value["loop"]), "frame": value["frame"],
            "threads": threads,
            "exit": start.child.poll(),
        })
    return out


def fmt(values):
    if not values:
        return "n/a"
    med = statistics.median(values)
    digits = 1 if med < 100 else 0
    if len(values) == 1:
        return f"{med:,.{digits}f}"
    return f"{med:,.{digits}f} ({min(values):,.{digits}f}–{max(values):,.{digits}f})"


def print_table(results, builds, floods):
    print("\n| flood | " + " | ".join(f"{b['name']}: median, max (ms)" for b in builds) + " |")
    print("|---|" + "---|" * len(builds))
    for flood in floods:
        cells = []
        for b in builds:
            runs = [r for r in results if r["build"] == b["name"] and r["flood"] == flood]
            answered = [r for r in runs if "error" not in r]
            cell = f"{fmt([r['median_ms'] for r in answered])}; {fmt([r['max_ms'] for r in answered])}"
            if len(answered) < len(runs):
                cell += f"; {len(runs) - len(answered)} of {len(runs)} runs unanswered"
            cells.append(cell)
        print(f"| {flood} | " + " | ".join(cells) + " |")
    print("\ncells: the medians and maxima of a run's sequential calls, median (min–max) over runs.")
    print("\nPer run: page's event loop (setTimeout 0, median/max ms), busiest threads (share of one CPU), "
          "what the frame sent and got:")
    for r in results:
        if "error" in r:
            print(f"  {r['build']:8} {r['flood']:8} no answer within the limit ({r['error'][:80]}); "
                  f"{r['threads']}; exit={r['exit']}")
            continue
        frame = r.get("frame") or {}
        print(f"  {r['build']:8} {r['flood']:8} calls {r['calls']} wrong {r['wrong']} "
              f"median {r['median_ms']:.2f} p90 {r['p90_ms']:.2f} max {r['max_ms']:.1f}; "
              f"loop {r['loop_median_ms']:.1f}/{r['loop_max_ms']:.1f}; {r['threads']}; "
              f"frame sent {frame.get('sent')} in {frame.get('seconds', 0):.1f} s, failed {frame.get('failed')}, "
              f"answered {json.dumps(frame.get('answered'))} exit={r['exit']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_loopback_arguments(parser, "a loopback build and the port its hosted address names (repeatable); "
                                   "a path to qm_bench_bare starts bare --round-trip on that port's page")
    parser.add_argument("--build-env", action="append", default=[], metavar="NAME:VAR=VALUE",
                        help="an environment variable for the build NAME, e.g. "
                             "bare-isolated:BARE_SITE_ISOLATION=1 (repeatable)")
    parser.add_argument("--flood", action="append", choices=FLOODS,
                        help="run only these floods (repeatable); default all")
    parser.add_argument("--in-flight", type=int, default=40)
    parser.add_argument("--size", type=int, default=16 * MiB, help="bytes of each body or message")
    parser.add_argument("--gap", type=float, default=0,
                        help="ms between the message flood's batches")
    parser.add_argument("--calls", type=int, default=200)
    parser.add_argument("--warm-up", type=float, default=2.0, help="seconds of flood before the calls")
    parser.add_argument("--limit", type=float, default=120,
                        help="seconds a run's calls may take before it counts as unanswered")
    args = parser.parse_args()
    if args.table:
        earlier = earlier_run(args.table)
        print_table(earlier["results"], earlier["builds"], earlier["floods"])
        return
    builds = loopback_builds(args.build)
    for b in builds:
        b["bare"] = os.path.basename(b["path"]).startswith("qm_bench_bare")
        b["env"] = {}
    for item in args.build_env:
        name, assignment = item.split(":", 1)
        variable, value = assignment.split("=", 1)
        for b in builds:
            if b["name"] == name:
                b["env"][variable] = value
    floods = args.flood or FLOODS
    print(f"{time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs, load {os.getloadavg()[0]:.2f}, "
          f"{args.rounds} rounds, {args.in_flight} in flight, {args.size / MiB:g} MiB each, "
          f"gap {args.gap:g} ms, {args.calls} calls; builds: " + ", ".join(f"{b['name']} {b['path']}" for b in builds))
    beacons = Beacons()
    servers = [make_server(port, beacons) for port in sorted({b["port"] for b in builds})]
    frames = frame_server()
    session = Session()
    results = []
    try:
        for round_index in range(args.rounds):
            for flood in floods:
                order = builds if round_index % 2 == 0 else builds[::-1]
                for build in order:
                    r = run_once(session, beacons, frames, build, flood, args)
                    results.append(r)
                    if "error" in r:
                        print(f"  round {round_index + 1} {build['name']} {flood}: no answer, {r['threads'][:3]}",
                              file=sys.stderr)
                        continue
                    print(f"  round {round_index + 1} {build['name']} {flood}: median {r['median_ms']:.2f} ms, "
                          f"max {r['max_ms']:.1f} ms, loop {r['loop_median_ms']:.1f} ms, {r['threads'][:3]}",
                          file=sys.stderr)
    finally:
        session.close()
        for server in servers + [frames]:
            server.shutdown()
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"date": time.strftime("%Y-%m-%d %H:%M"), "builds": builds, "floods": floods,
                           "args": vars(args), "results": results}, f, indent=1)
    print_table(results, builds, floods)


if __name__ == "__main__":
    main()
