#!/usr/bin/python3
"""What floods from a page cost the program's UI process, build against build.

Each build is the loopback program (its hosted address compiled in as
http://127.0.0.1:PORT/), started with automation on and WebDriver attached,
as bench/harness.py starts it for round trips. From the hosted page the
measurement sends floods of requests to ipc://localhost and, from outside,
samples the UI process (the program's own PID, not its WebKit children)
every 20 ms: VmRSS and VmHWM from /proc/PID/status (VmHWM is reset through
/proc/PID/clear_refs when a scenario starts, so it is the scenario's peak),
user + system CPU time from /proc/PID/stat. Every scenario runs in a start
of its own, builds interleaved.

Scenarios:
  wrong-key   20,000 wrong-key requests in 4 batches of 5,000
  wrong-big   20 wrong-key requests with 50 MB bodies at once
  cap         one body of exactly 64 MiB of JSON with the run's key
  right-big   20 requests with the run's key and 50 MB JSON bodies at once
  over-cap    one body of 64 MiB + 1 byte with the run's key
  concurrent  N requests with the run's key and 60 MiB JSON bodies at once,
              a start for each N of --concurrent (default 10, 40 and 100)

Only the standard library; needs Xvfb, dbus-daemon and WebKitWebDriver.
"""

import argparse
import json
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (MiB, Beacons, Session, add_loopback_arguments, attached_start,  # noqa: E402
                     earlier_run, loopback_builds, make_server, proc_stat, summary, wd)

SCENARIOS = ["wrong-key", "wrong-big", "cap", "right-big", "over-cap", "concurrent"]
BATCHES = 4
BATCH_SIZE = 5000
BIG = 50 * 1000 * 1000
CAP = 64 * MiB
CONCURRENT_BODY = 60 * MiB
COMMAND_URL = "ipc://localhost/plugin%3Awindow%7Cstart_dragging"

# Page code run through WebDriver's executeAsyncScript. The first call in a
# page learns the run's key the way any page can (wrap fetch, call invoke)
# and keeps helpers in window.__flood for the calls after it.
PAGE_PRELUDE = r"""
const done = arguments[arguments.length - 1];
const args = arguments;
(async () => {
  if (!window.__flood) {
    const realFetch = window.fetch;
    let key = null;
    window.fetch = (input, init = {}) => {
      key = new Headers(init.headers).get('kiln-invoke-key');
      return realFetch(input, init);
    };
    try { await window.__KILN_INTERNALS__.invoke('flood'); } catch (error) {}
    window.fetch = realFetch;
    if (!key) throw new Error('the page\'s invoke sent no key');
    const bodies = {};
    const F = {
      key, wrongKey: key.slice(0, -1) + (key.endsWith('0') ? '1' : '0'),
      // A JSON string of exactly `size` bytes, quotes included; made once.
      json: (size) => bodies[size] || (bodies[size] = '"' + 'a'.repeat(size - 2) + '"'),
      post: (invokeKey, body) => realFetch('COMMAND_URL', {
        method: 'POST', body,
        headers: { 'Content-Type': 'application/json', 'Kiln-Invoke-Key': invokeKey,
                   'Kiln-Callback': '1', 'Kiln-Error': '2' } }),
      counter: () => ({ pending: 0, failed: 0, answered: {} }),
      // Sends `n` requests without waiting for them; `c` counts their fates.
      send: (c, n, invokeKey, body) => {
        const all = [];
        for (let i = 0; i < n; i++) {
          c.pending++;
          all.push(F.post(invokeKey, body).then(async (r) => {
            const text = r.status + ' ' + (await r.text());
            c.answered[text] = (c.answered[text] || 0) + 1;
            c.pending--;
          }, () => { c.failed++; c.pending--; }));
        }
        return all;
      },
      // Resolves once nothing in `c` settled for `quiet` ms (or none is
      // pending), at most `limit` ms after the call.
      settle: async (c, quiet, limit) => {
        const started = Date.now();
        let last = -1, since = Date.now();
        while (c.pending > 0 && Date.now() - started < limit) {
          const now = c.failed + Object.values(c.answered).reduce((a, b) => a + b, 0);
          if (now !== last) { last = now; since = Date.now(); }
          if (Date.now() - since >= quiet) break;
          await new Promise((r) => setTimeout(r, 50));
        }
        return { pending: c.pending, failed: c.failed, answered: c.answered };
      },
      wrongKeyCounter: null,
    };
    window.__flood = F;
  }
  const F = window.__flood;
  BODY
})().catch((e) => done({ thrown: String(e && e.stack || e) }));
""".replace("COMMAND_URL", COMMAND_URL)

PAGE_CODE = {
    "setup": "done({ ok: true });",
    # One batch of wrong-key requests with '{}' bodies; all batches of a page
    # count into one counter.
    "wrong-key": """
      const c = F.wrongKeyCounter || (F.wrongKeyCounter = F.counter());
      F.send(c, args[0], F.wrongKey, '{}');
      done(await F.settle(c, 1000, 60000));""",
    "wrong-big": """
      const c = F.counter();
      const body = F.json(args[0]);
      F.send(c, args[1], F.wrongKey, body);
      done(await F.settle(c, 2000, 120000));""",
    "right": """
      const c = F.counter();
      const body = F.json(args[0]);
      const started = Date.now();
      await Promise.all(F.send(c, args[1], F.key, body));
      done({ pending: c.pending, failed: c.failed, answered: c.answered, ms: Date.now() - started });""",
}




class Sampler:
    """Samples one process every `interval` seconds: (time, VmRSS, VmHWM in
    bytes, user + system CPU ticks)."""

    def __init__(self, pid, interval=0.02):
        self.pid = pid
        self.interval = interval
        self.samples = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def read(self):
        values = {}
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith(("VmRSS:", "VmHWM:")):
                        values[line[:5]] = int(line.split()[1]) * 1024
        except OSError:
            return None
        stat = proc_stat(self.pid)
        if not stat or len(values) < 2:
            return None
        return (time.monotonic(), values["VmRSS"], values["VmHWM"], stat["own_ticks"])

    def _run(self):
        while not self.stopping.is_set():
            sample = self.read()
            if sample:
                with self.lock:
                    self.samples.append(sample)
            self.stopping.wait(self.interval)

    def now(self):
        """A fresh sample, also recorded."""
        sample = self.read()
        if sample is None:
            raise RuntimeError(f"process {self.pid} is gone")
        with self.lock:
            self.samples.append(sample)
        return sample

    def since(self, t0):
        with self.lock:
            return [s for s in self.samples if s[0] >= t0]

    def reset_peak(self):
        """Sets VmHWM to the current RSS (Linux 4.0 and later)."""
        with open(f"/proc/{self.pid}/clear_refs", "w") as f:
            f.write("5")

    def wait_quiet(self, window=1.0, ticks=2, timeout=180):
        """Waits until the process used at most `ticks` CPU ticks over the
        last `window` seconds; returns False on the timeout."""
        deadline = time.monotonic() + timeout
        time.sleep(window)
        while time.monotonic() < deadline:
            now = self.now()
            old = [s for s in self.since(now[0] - window - self.interval)]
            if old and now[3] - old[0][3] <= ticks:
                return True
            time.sleep(0.1)
        return False

    def stop(self):
        self.stopping.set()
        self.thread.join(2)


TICK = os.sysconf("SC_CLK_TCK")


def log_lines(start):
    start.log.flush()
    with open(start.log.name, errors="replace") as f:
        return f.read().splitlines()


def run_page(start, what, *arguments, timeout=300):
    body = {"script": PAGE_PRELUDE.replace("BODY", PAGE_CODE[what]), "args": list(arguments)}
    value = wd(start.base, "POST", start.path + "/execute/async", body, timeout=timeout)
    if isinstance(value, dict) and "thrown" in value:
        raise RuntimeError(f"{what}: the page threw {value['thrown']}")
    return value


class Window:
    """One stretch of a scenario: baseline before it, peak during it."""

    def __init__(self, sampler):
        self.sampler = sampler
        if not sampler.wait_quiet():
            print("  (the UI process did not settle before the scenario)", file=sys.stderr)
        sampler.reset_peak()
        self.begin = sampler.now()

    def end(self, quiet=True):
        if quiet and not self.sampler.wait_quiet():
            print("  (the UI process did not settle after the scenario)", file=sys.stderr)
        last = self.sampler.now()
        seen = self.sampler.since(self.begin[0])
        peak = max([last[2]] + [s[1] for s in seen])
        return {"baseline": self.begin[1], "peak": peak, "peak_over": peak - self.begin[1],
                "after": last[1], "cpu": (last[3] - self.begin[3]) / TICK,
                "seconds": last[0] - self.begin[0]}


def scenario_once(session, beacons, build, scenario, args):
    """`scenario` is one of SCENARIOS, "concurrent-N" for the concurrent ones."""
    out = {"build": build["name"], "scenario": scenario}
    with attached_start(session, beacons, build["name"], [build["path"]], args, {}) as start:
        wd(start.base, "POST", start.path + "/timeouts", {"script": 600000, "pageLoad": 30000})
        sampler = Sampler(start.child.pid, args.interval / 1000)
        try:
            run_page(start, "setup")
            if scenario == "wrong-key":
                out["baseline"] = Window(sampler).begin[1]
                for batch in range(BATCHES):
                    part = Window(sampler)
                    lines_before = len(log_lines(start))
                    fates = run_page(start, "wrong-key", BATCH_SIZE)
                    figures = part.end()
                    out[f"rss_{batch + 1}"] = figures["after"]
                    out[f"cpu_{batch + 1}"] = figures["cpu"]
                    new_lines = log_lines(start)[lines_before:]
                    out[f"lines_{batch + 1}"] = len(new_lines)
                    out[f"some_lines_{batch + 1}"] = (new_lines if len(new_lines) <= 5
                                                        else new_lines[:3] + new_lines[-2:])
                    out[f"fates_{batch + 1}"] = fates
                out["pending"] = fates["pending"]
            else:
                window = Window(sampler)
                if scenario == "wrong-big":
                    fates = run_page(start, "wrong-big", BIG, 20)
                elif scenario == "right-big":
                    fates = run_page(start, "right", BIG, 20)
                elif scenario.startswith("concurrent-"):
                    fates = run_page(start, "right", CONCURRENT_BODY, int(scenario.split("-")[1]))
                else:
                    fates = run_page(start, "right", CAP + (1 if scenario == "over-cap" else 0), 1)
                out.update(window.end())
                out["fates"] = fates
                if isinstance(fates, dict) and "ms" in fates:
                    out["settled_ms"] = fates["ms"]
            out["exit"] = start.child.poll()
            out["log_tail"] = log_lines(start)[-5:]
        finally:
            sampler.stop()
    return out


# ---- the table ---------------------------------------------------------------

def figure_rows(concurrent=()):
    rows = [("wrong-key", "baseline", "1. wrong key, 4 × 5,000: RSS before (MiB)", MiB)]
    for b in range(1, BATCHES + 1):
        rows.append(("wrong-key", f"rss_{b}", f"1. RSS after batch {b} (MiB)", MiB))
    for b in range(1, BATCHES + 1):
        rows.append(("wrong-key", f"cpu_{b}", f"1. UI CPU, batch {b} (s)", 1))
    for b in range(1, BATCHES + 1):
        rows.append(("wrong-key", f"lines_{b}", f"1. stderr lines, batch {b}", 1))
    rows += [
        ("wrong-key", "pending", "1. requests left unanswered after 20,000", 1),
        ("wrong-big", "baseline", "2. wrong key, 20 × 50 MB: RSS before (MiB)", MiB),
        ("wrong-big", "peak", "2. peak RSS (MiB)", MiB),
        ("wrong-big", "after", "2. RSS afterwards (MiB)", MiB),
        ("wrong-big", "cpu", "2. UI CPU (s)", 1),
        ("cap", "baseline", "3. 64 MiB JSON, right key: RSS before (MiB)", MiB),
        ("cap", "peak", "3. peak RSS (MiB)", MiB),
        ("cap", "peak_over", "3. peak above baseline (MiB)", MiB),
        ("right-big", "baseline", "4. right key, 20 × 50 MB: RSS before (MiB)", MiB),
        ("right-big", "peak", "4. peak RSS (MiB)", MiB),
        ("right-big", "peak_over", "4. peak above baseline (MiB)", MiB),
        ("right-big", "cpu", "4. UI CPU (s)", 1),
        ("over-cap", "baseline", "5. 64 MiB + 1, right key: RSS before (MiB)", MiB),
        ("over-cap", "peak", "5. peak RSS (MiB)", MiB),
        ("over-cap", "peak_over", "5. peak above baseline (MiB)", MiB),
    ]
    for n in concurrent:
        rows += [
            (f"concurrent-{n}", "baseline", f"6. right key, {n} × 60 MiB at once: RSS before (MiB)", MiB),
            (f"concurrent-{n}", "peak", f"6. peak RSS, {n} (MiB)", MiB),
            (f"concurrent-{n}", "peak_over", f"6. peak above baseline, {n} (MiB)", MiB),
            (f"concurrent-{n}", "cpu", f"6. UI CPU, {n} (s)", 1),
            (f"concurrent-{n}", "settled_ms", f"6. until every request settled, {n} (ms)", 1),
        ]
    return rows


def cell(values, scale):
    s = summary([v / scale for v in values if v is not None])
    if s is None:
        return "n/a"
    digits = 0 if scale == 1 and all(float(v).is_integer() for v in values) else 2 if scale == 1 else 1
    f = lambda v: f"{v:,.{digits}f}"  # noqa: E731
    return f"{f(s['median'])} ({f(s['min'])}–{f(s['max'])})" if s["n"] > 1 else f(s["median"])


def print_table(results, builds):
    scenarios = []
    for r in results:
        if r["scenario"] not in scenarios:
            scenarios.append(r["scenario"])
    concurrent = [int(name.split("-")[1]) for name in scenarios if name.startswith("concurrent-")]
    print(f"\n| figure | " + " | ".join(b["name"] for b in builds) + " |")
    print("|---|" + "---|" * len(builds))
    for scenario, key, label, scale in figure_rows(concurrent):
        cells = []
        for b in builds:
            runs = [r for r in results if r["build"] == b["name"] and r["scenario"] == scenario]
            cells.append(cell([r.get(key) for r in runs], scale))
        if any(c != "n/a" for c in cells):
            print(f"| {label} | " + " | ".join(cells) + " |")
    print("\ncells: median (min–max) over the runs; MiB of VmRSS of the UI process.")
    print("\nWhat the page saw (per run):")
    for b in builds:
        for scenario in scenarios:
            runs = [r for r in results if r["build"] == b["name"] and r["scenario"] == scenario]
            for r in runs:
                fates = r.get("fates") or r.get(f"fates_{BATCHES}")
                print(f"  {b['name']:6} {scenario:10} {json.dumps(fates)} exit={r.get('exit')}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_loopback_arguments(parser, "a loopback build and the port its hosted address names (repeatable)")
    parser.add_argument("--only", action="append", choices=SCENARIOS,
                        help="run only these scenarios (repeatable); default all")
    parser.add_argument("--concurrent", type=int, action="append", metavar="N",
                        help="requests at once in the concurrent scenario (repeatable); "
                             "default 10, 40 and 100")
    parser.add_argument("--interval", type=float, default=20, help="sampling interval, ms")
    args = parser.parse_args()
    if args.table:
        earlier = earlier_run(args.table)
        print_table(earlier["results"], earlier["builds"])
        return
    builds = loopback_builds(args.build)
    scenarios = []
    for name in args.only or SCENARIOS:
        if name == "concurrent":
            scenarios += [f"concurrent-{n}" for n in (args.concurrent or [10, 40, 100])]
        else:
            scenarios.append(name)
    print(f"{time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs, {args.rounds} rounds, "
          f"builds: " + ", ".join(f"{b['name']} {b['path']} (port {b['port']})" for b in builds))

    beacons = Beacons()
    servers = [make_server(port, beacons) for port in sorted({b["port"] for b in builds})]
    session = Session()
    results = []
    try:
        for round_index in range(args.rounds):
            for scenario in scenarios:
                order = builds if round_index % 2 == 0 else builds[::-1]
                for build in order:
                    started = time.monotonic()
                    r = scenario_once(session, beacons, build, scenario, args)
                    results.append(r)
                    brief = {k: (round(v / MiB, 1) if k in ("baseline", "peak", "after", "peak_over")
                                 or k.startswith("rss_") else v)
                             for k, v in r.items() if k != "log_tail" and not k.startswith(("fates_", "some_lines_"))}
                    print(f"  round {round_index + 1} {build['name']} {scenario} "
                          f"({time.monotonic() - started:.0f} s): {json.dumps(brief)}", file=sys.stderr)
                    if r.get("exit") is not None:
                        print(f"  the program exited ({r['exit']}): {r['log_tail']}", file=sys.stderr)
    finally:
        session.close()
        for server in servers:
            server.shutdown()
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"date": time.strftime("%Y-%m-%d %H:%M"), "builds": builds,
                           "results": results}, f, indent=1)
    print_table(results, builds)


if __name__ == "__main__":
    main()
