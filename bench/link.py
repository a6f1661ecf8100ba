#!/usr/bin/python3
"""Start-up over an emulated network link: bare WebKitGTK against builds of
the program, with the hosted page behind a set round trip.

The run makes two network namespaces on this machine, `qmb-client` (the
candidates, their Xvfb and session bus) and `qmb-server` (an HTTPS server
for the hosted page and dnsmasq answering its name), each with a tap on a
vde_switch of its own; wirefilter joins the two switches and holds every
packet for half the round trip in each direction. The candidates trust a
test certificate authority made for the run, in a private mount namespace
only: nothing outside the run changes, and everything the run made (the
namespaces with their taps, the switches, wirefilter, dnsmasq, the server,
temporary files) is removed when it ends, fails or is interrupted, and
what a killed run left behind is removed at the next start.

Each round trip is one batch: every candidate started once uncounted, then
the rounds, all candidates in each, in an order rotated every round, as
harness.py runs them. Needs root, vde2, dnsmasq, openssl, iproute2,
iputils-ping and what harness.py needs.
"""

import argparse
import json
import os
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PREFIX = "qmb-"
STATE = "/tmp/qmb-link"  # everything a run makes on disk, found again by the next run
CLIENT_NS, SERVER_NS = PREFIX + "client", PREFIX + "server"
CACHE_IP = "127.0.0.53"  # the caching resolver of --resolver cache, in the client namespace
CLIENT_TAP, SERVER_TAP = PREFIX + "tapc", PREFIX + "taps"
CLIENT_IP, SERVER_IP = "10.237.0.1", "10.237.0.2"
HOST = "app.quillmere.test"
URL = f"https://{HOST}/"
TRUST_FILE = "/etc/ssl/certs/ca-certificates.crt"  # GnuTLS's system trust here
MiB = 1024 * 1024


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, **kwargs)


# ---- what a run leaves behind ------------------------------------------------

def proc_start(pid):
    stat = harness.proc_stat(pid)
    return stat["start"] if stat else None


class Owned:
    """The long-lived processes of the run, by PID and start time, also
    written to STATE/pids so the next run can end them if this one is
    killed."""

    def __init__(self):
        self.children = []

    def add(self, child, name):
        self.children.append((child, name))
        with open(os.path.join(STATE, "pids"), "a") as f:
            f.write(f"{child.pid} {proc_start(child.pid)} {name}\n")
        return child

    def end_all(self):
        for child, _ in reversed(self.children):
            if child.poll() is None:
                child.terminate()
        for child, name in reversed(self.children):
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                log(f"{name} ({child.pid}) did not end; killing it")
                child.kill()
                child.wait(5)
        self.children.clear()


def namespaces():
    out = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.startswith(PREFIX)]


def end_pid(pid, start):
    """Ends one process of ours, if the PID still names it."""
    for sig, wait in ((signal.SIGTERM, 3), (signal.SIGKILL, 2)):
        if proc_start(pid) != start:
            return
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and proc_start(pid) == start:
            time.sleep(0.05)


def clean_up():
    """Removes whatever a run made: processes recorded in STATE/pids and any
    process left in the run's namespaces (only the run puts any there), the
    namespaces with their taps, STATE."""
    pids = os.path.join(STATE, "pids")
    if os.path.exists(pids):
        with open(pids) as f:
            for line in f:
                pid, start, _ = line.split(maxsplit=2)
                if start != "None":
                    end_pid(int(pid), int(start))
    for ns in namespaces():
        out = subprocess.run(["ip", "netns", "pids", ns], capture_output=True, text=True).stdout
        for pid in (int(p) for p in out.split()):
            start = proc_start(pid)
            if start is not None:
                end_pid(pid, start)
        subprocess.run(["ip", "netns", "delete", ns], check=False)
    shutil.rmtree(STATE, ignore_errors=True)


# ---- the test authority and the link ------------------------------------------

def make_certificates(directory):
    """A CA and a server certificate for HOST signed by it (ECDSA P-256)."""
    ca_key, ca = os.path.join(directory, "ca.key"), os.path.join(directory, "ca.pem")
    key, csr = os.path.join(directory, "server.key"), os.path.join(directory, "server.csr")
    cert, ext = os.path.join(directory, "server.pem"), os.path.join(directory, "server.ext")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Quillmere bench test authority",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"],
        **quiet)
    run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", key, "-out", csr, "-subj", f"/CN={HOST}"], **quiet)
    with open(ext, "w") as f:
        f.write(f"subjectAltName=DNS:{HOST}\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\n")
    run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
         "-out", cert, "-days", "2", "-extfile", ext], **quiet)
    return ca, cert, key


def wait_for(check, what, timeout=10):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} did not happen within {timeout} s")
        time.sleep(0.05)


def link_device_up(ns, tap):
    out = subprocess.run(["ip", "-n", ns, "link", "show", tap], capture_output=True, text=True)
    return out.returncode == 0


class Link:
    def __init__(self, owned, directory):
        self.owned = owned
        self.dir = directory
        self.filter = None
        for ns, tap, address in ((CLIENT_NS, CLIENT_TAP, CLIENT_IP), (SERVER_NS, SERVER_TAP, SERVER_IP)):
            run(["ip", "netns", "add", ns])
            run(["ip", "-n", ns, "link", "set", "lo", "up"])
            # The switch makes its tap in the namespace it runs in. Its
            # console is a pipe this process holds: when the run dies, the
            # switch sees the end of its input and ends too.
            switch = subprocess.Popen(
                ["ip", "netns", "exec", ns, "vde_switch", "--sock", self.socket(ns), "--tap", tap],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            owned.add(switch, f"vde_switch {ns}")
            wait_for(lambda: link_device_up(ns, tap) and os.path.exists(self.socket(ns) + "/ctl"),
                     f"the switch of {ns}")
            run(["ip", "-n", ns, "addr", "add", address + "/24", "dev", tap])
            run(["ip", "-n", ns, "link", "set", tap, "up"])

    def socket(self, ns):
        return os.path.join(self.dir, ns + ".switch")

    def set_round_trip(self, rtt_ms):
        """(Re)starts wirefilter with half the round trip each way."""
        if self.filter is not None:
            self.filter.terminate()
            self.filter.wait(5)
        self.filter = subprocess.Popen(
            ["wirefilter", "-v", f"{self.socket(CLIENT_NS)}:{self.socket(SERVER_NS)}",
             "-d", f"{rtt_ms / 2:g}"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.owned.add(self.filter, f"wirefilter {rtt_ms} ms")
        # The link is up once a ping goes through.
        wait_for(lambda: subprocess.run(
            ["ip", "netns", "exec", CLIENT_NS, "ping", "-c", "1", "-W", "1", SERVER_IP],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, "the link", 20)

    @staticmethod
    def measure_round_trip(count=20):
        out = subprocess.run(["ip", "netns", "exec", CLIENT_NS, "ping", "-c", str(count), "-i", "0.2",
                              "-q", SERVER_IP], capture_output=True, text=True, check=True).stdout
        line = next(line for line in out.splitlines() if "min/avg/max" in line)
        low, mean, high, dev = (float(v) for v in line.split("=")[1].split()[0].split("/"))
        return {"min": low, "avg": mean, "max": high, "mdev": dev, "count": count}


# ---- the server namespace: the hosted page and its name -----------------------

def start_dnsmasq(owned, namespace, address, log_file, what, options):
    """dnsmasq in `namespace` answering on `address` only, configured by
    `options` and nothing of the machine's; returns once it listens."""
    child = subprocess.Popen(
        ["ip", "netns", "exec", namespace, "dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
         "--no-resolv", "--no-hosts", "--no-poll", "--bind-interfaces", f"--listen-address={address}",
         "--pid-file=", "--user=root", f"--log-facility={log_file}"] + options,
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    owned.add(child, what)
    wait_for(lambda: child.poll() is not None or subprocess.run(
        ["ip", "netns", "exec", namespace, "ss", "-Hlun", f"src {address}:53"],
        capture_output=True, text=True).stdout.strip() != "", f"the {what}'s start")
    if child.poll() is not None:
        raise RuntimeError(f"the {what} ended: " + child.stderr.read())
    return child


def start_resolver(owned, directory):
    """dnsmasq on the server's address: HOST is SERVER_IP (A; AAAA has no
    answer), every other name NXDOMAIN at once. Its query log shows how many
    lookups each start made."""
    log_file = os.path.join(directory, "dnsmasq.log")
    start_dnsmasq(owned, SERVER_NS, SERVER_IP, log_file, "resolver",
                  [f"--host-record={HOST},{SERVER_IP}", "--address=/#/", "--log-queries",
                   "--local-ttl=60"])
    return log_file


def start_cache(owned, directory):
    """A caching resolver in the client namespace on 127.0.0.53, as
    systemd-resolved is on many desktops: it asks the server's dnsmasq over
    the link, keeps answers for their time to live (60 s), and answers a
    question asked again while the first is on its way with that one's
    answer. Returns its PID; the batch clears its cache (SIGHUP) before each
    start, so every start looks the host up cold."""
    return start_dnsmasq(owned, CLIENT_NS, CACHE_IP, os.path.join(directory, "cache.log"),
                         "caching resolver", [f"--server={SERVER_IP}", "--cache-size=150"]).pid


def start_server(owned, directory, cert, key, events):
    child = subprocess.Popen(
        ["ip", "netns", "exec", SERVER_NS, sys.executable, os.path.abspath(__file__), "--serve",
         "--cert", cert, "--key", key, "--events", events],
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(directory, "server.log"), "w"))
    owned.add(child, "https server")
    return child


def serve(args):
    """The HTTPS hosted server (runs in the server namespace): TLS 1.3,
    HTTP/1.1 with keep-alive, the harness's hosted page and beacons. Every
    connection, handshake and request is sent to the client's event socket
    with its CLOCK_MONOTONIC time (one clock for every namespace)."""
    import http.server
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_3
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["http/1.1"])
    out = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    lock = threading.Lock()
    counter = iter(range(1, 1 << 30))

    def event(*fields):
        line = " ".join(str(f) for f in (time.monotonic_ns(),) + fields)
        try:
            out.sendto(line.encode(), args.events)
        except OSError:
            pass  # nobody listening between batches

    class Handler(harness.QuietHandler):
        def do_GET(self):
            event("get", self.connection.qm_id, self.path)
            if self.path == "/":
                self.reply(harness.HOSTED_PAGE)
            else:
                self.send_error(404)

        def do_POST(self):
            length = min(int(self.headers.get("Content-Length") or 0), 4096)
            body = self.rfile.read(length).decode(errors="replace") if length else ""
            if self.path.startswith("/beacon/"):
                page_time = body if body.replace(".", "", 1).isdigit() else "-"
                event("beacon", self.connection.qm_id, self.path[len("/beacon/"):], page_time)
                self.reply(b"", "text/plain", (("Access-Control-Allow-Origin", "*"),))
            else:
                self.send_error(404)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        allow_reuse_address = True

        # The handshake runs in the connection's own thread, so that a
        # connection still shaking hands never holds back another's accept.
        def finish_request(self, request, client_address):
            with lock:
                number = next(counter)
            event("accept", number, client_address[1])
            # As a production server does: without it, Nagle's algorithm
            # holds the answer back until the client acknowledges the TLS
            # session tickets sent just before it, one delayed round trip.
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            try:
                tls = context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as error:
                event("tls-failed", number, type(error).__name__)
                return
            tls.qm_id = number
            event("tls", number, tls.version(), int(tls.session_reused))
            self.RequestHandlerClass(tls, client_address, self)

    server = Server((SERVER_IP, 443), Handler)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    server.serve_forever()


# ---- the client namespace: the candidates ------------------------------------

class LinkBeacons(harness.Beacons):
    """What the hosted server saw during the current start. The GET is the
    time the request reached the server; load and frame are the page's own
    times (performance.timeOrigin + now(), wall clock, taken back to
    CLOCK_MONOTONIC), since a beacon reaches the server half a round trip
    after it was sent."""

    def reset(self):
        with self.lock:
            self.times = {}
            self.connections = {}  # id -> {"accept": ms, "tls": ms}
            self.get_connection = None
            self.at_server = {}
            self.frame_seen.clear()

    def handle(self, line):
        fields = line.split()
        at = int(fields[0]) / 1e6
        kind = fields[1]
        with self.lock:
            if kind == "accept":
                self.connections.setdefault(int(fields[2]), {})["accept"] = at
            elif kind == "tls":
                self.connections.setdefault(int(fields[2]), {})["tls"] = at
                self.connections[int(fields[2])]["resumed"] = fields[4] == "1"
            elif kind == "get" and fields[3] == "/" and "get" not in self.times:
                self.times["get"] = at
                self.get_connection = int(fields[2])
            elif kind == "beacon":
                name, page = fields[3], fields[4]
                self.at_server.setdefault(name, at)
                if page != "-" and name not in self.times:
                    offset_ms = (time.time_ns() - time.monotonic_ns()) / 1e6
                    self.times[name] = float(page) - offset_ms
            # Each beacon may come on a connection of its own: the start
            # is over once both have arrived, in whichever order.
            if "load" in self.times and "frame" in self.times:
                self.frame_seen.set()

    def connection_figures(self, t0):
        with self.lock:
            firsts = sorted(self.connections.items(), key=lambda item: item[1].get("accept", 1e18))
            out = {"connections": len(self.connections)}
            if firsts:
                first_id, first = firsts[0]
                if "accept" in first:
                    out["first_accept"] = first["accept"] - t0
                if "tls" in first:
                    out["first_tls"] = first["tls"] - t0
                out["get_on_first"] = 1 if self.get_connection == first_id else 0
                mine = self.connections.get(self.get_connection, {})
                if "accept" in mine and "get" in self.times:
                    out["get_connection_age"] = self.times["get"] - mine["accept"]
            for name, at in self.at_server.items():
                out[f"{name}_at_server"] = at - t0
        return out


def listen_for_events(path, beacons):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(path)

    def loop():
        while True:
            data, _ = sock.recvfrom(4096)
            beacons.handle(data.decode())
    threading.Thread(target=loop, daemon=True).start()
    return sock


def dns_queries(log_file, since):
    """Lookups of HOST in dnsmasq's log after byte `since`."""
    with open(log_file, errors="replace") as f:
        f.seek(since)
        return sum(1 for line in f if f" query[A] {HOST} " in line)


def check_names_and_trust(ca):
    """The client sees HOST at the server, other names fail at once, and the
    test authority is what TLS trusts here."""
    t = time.monotonic()
    address = socket.getaddrinfo(HOST, 443, socket.AF_INET, socket.SOCK_STREAM)[0][4][0]
    resolved_ms = (time.monotonic() - t) * 1000
    if address != SERVER_IP:
        raise RuntimeError(f"{HOST} resolved to {address}")
    t = time.monotonic()
    try:
        socket.getaddrinfo("other.quillmere.test", 443, socket.AF_INET, socket.SOCK_STREAM)
        raise RuntimeError("another name resolved")
    except socket.gaierror as error:
        if error.errno != socket.EAI_NONAME:
            raise RuntimeError(f"another name: {error}")
    nxdomain_ms = (time.monotonic() - t) * 1000
    context = ssl.create_default_context()  # the system trust: the bind-mounted bundle
    with socket.create_connection((HOST, 443), timeout=10) as raw:
        with context.wrap_socket(raw, server_hostname=HOST) as tls:
            version = tls.version()
            tls.sendall(f"GET /probe HTTP/1.1\r\nHost: {HOST}\r\nConnection: close\r\n\r\n".encode())
            status = tls.recv(64).split(b"\r\n")[0].decode()
    log(f"  {HOST} -> {address} in {resolved_ms:.0f} ms; other name NXDOMAIN in "
        f"{nxdomain_ms:.0f} ms; {version}, {status}")
    return {"resolved_ms": resolved_ms, "nxdomain_ms": nxdomain_ms, "tls": version}


def client(args):
    """One batch at the link's current round trip (runs in the client
    namespace, in a mount namespace of its own)."""
    run(["mount", "--bind", args.ca, TRUST_FILE])
    run(["mount", "--bind", args.resolv, "/etc/resolv.conf"])
    checks = check_names_and_trust(args.ca)
    beacons = LinkBeacons()
    listen_for_events(args.events, beacons)
    every = {"bare": harness.Candidate("bare", [args.bare, URL], False),
             "bare-nocomp": harness.Candidate("bare-nocomp", [args.bare, URL], False,
                                              {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})}
    for build in args.build:
        name, path = build.split(":", 1)
        every[name] = harness.Candidate(name, [path], True)
    names = list(every)
    session = harness.Session()
    results = {n: [] for n in names}
    try:
        def one(name):
            if args.cache_pid:
                # Every start looks the host up cold.
                os.kill(int(args.cache_pid), signal.SIGHUP)
                time.sleep(0.1)
            since = os.path.getsize(args.dns_log)
            result = harness.start_once(session, beacons, every[name], args, {})
            # The start's spawn time, from the GET's time both ways.
            t0 = beacons.get("get") - result["get"]
            result.update(beacons.connection_figures(t0))
            result["t0_wall_ms"] = time.time() * 1000 - (harness.now_ms() - t0)
            result["dns_queries"] = dns_queries(args.dns_log, since)
            return result

        for name in names:
            one(name)
        for round_index in range(args.rounds):
            order = names[round_index % len(names):] + names[:round_index % len(names)]
            for name in order:
                results[name].append(one(name))
            log(f"  round {round_index + 1}/{args.rounds} done")
    finally:
        session.close()
    with open(args.out, "w") as f:
        json.dump({"checks": checks, "names": names, "samples": results}, f)


# ---- tables ---------------------------------------------------------------------

FIGURES = [
    ("paint", "loading page painted", "ms"),
    ("first_accept", "first connection accepted", "ms"),
    ("first_tls", "its TLS handshake done", "ms"),
    ("get", "hosted page GET at server", "ms"),
    ("load", "hosted page load", "ms"),
    ("frame", "two frames after load", "ms"),
    ("hosted_paint", "hosted page painted", "ms"),
    ("private_dirty", "Private_Dirty, tree", "MiB"),
    ("host_private_dirty", "Private_Dirty, UI process", "MiB"),
    ("cpu", "CPU time, tree", "s"),
    ("connections", "TLS connections", "n"),
    ("dns_queries", "A lookups of the host", "n"),
]
COUNTS = [("loading_page_seen", "starts showing the loading page"),
          ("get_on_first", "GET on the first connection")]
RATIO_KEYS = ("get", "load", "frame", "private_dirty")


def medians(samples, key):
    values = [s[key] for s in samples if s.get(key) is not None]
    return statistics.median(values) if values else None


def table(batch, out):
    names = batch["names"]
    samples = batch["samples"]
    bases = [b for b in ("bare", "bare-nocomp") if b in names]

    def fmt(value, unit):
        if value is None:
            return "n/a"
        if unit == "MiB":
            return f"{value / MiB:.1f}"
        if unit == "s":
            return f"{value:.2f}"
        if unit == "n":
            return f"{value:g}"
        return f"{value:.0f}"
    out.append("| figure | " + " | ".join(names) + " |")
    out.append("|---|" + "---:|" * len(names))
    for key, label, unit in FIGURES:
        cells = []
        for name in names:
            values = sorted(s[key] for s in samples[name] if s.get(key) is not None)
            if not values:
                cells.append("")
                continue
            median = statistics.median(values)
            if len(values) >= 4 and unit not in ("n",):
                q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
                cells.append(f"{fmt(median, unit)} [{fmt(q1, unit)}–{fmt(q3, unit)}]")
            else:
                cells.append(fmt(median, unit))
        out.append(f"| {label} ({unit}) | " + " | ".join(cells) + " |")
    for key, label in COUNTS:
        cells = []
        for name in names:
            values = [s[key] for s in samples[name] if s.get(key) is not None]
            cells.append(f"{sum(values)} of {len(samples[name])}" if values else "")
        out.append(f"| {label} | " + " | ".join(cells) + " |")
    for base in bases:
        for key in RATIO_KEYS:
            cells = []
            b = medians(samples[base], key)
            for name in names:
                v = medians(samples[name], key)
                cells.append(f"{v / b:.3f}" if v and b and name != base else "")
            label = dict((k, l) for k, l, _ in FIGURES)[key]
            out.append(f"| {label} / {base} | " + " | ".join(cells) + " |")


def report(batches, out_path, heading):
    out = [heading, ""]
    for rtt, batch in batches.items():
        r = batch["measured_rtt"]
        c = batch["checks"]
        after = batch.get("measured_rtt_after")
        pings = f"min {r['min']:.2f}, avg {r['avg']:.2f}, max {r['max']:.2f} ms over {r['count']}"
        if after:
            pings += (f" before the batch; min {after['min']:.2f}, avg {after['avg']:.2f}, "
                      f"max {after['max']:.2f} after")
        out.append(f"### Round trip {rtt} ms (ping: {pings}; lookup {c['resolved_ms']:.0f} ms, "
                   f"NXDOMAIN {c['nxdomain_ms']:.0f} ms, {c['tls']})")
        out.append("")
        table(batch, out)
        out.append("")
    out.append("Cells: median [interquartile range]; ratios of medians. GET and connection times "
               "are when the server saw them; load and frame are the page's own clock.")
    text = "\n".join(out) + "\n"
    print(text)
    if out_path:
        with open(out_path, "w") as f:
            f.write(text)


# ---- the whole run -------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bare", help="qm_bench_bare")
    parser.add_argument("--first-paint", help="qm_bench_first_paint")
    parser.add_argument("--build", action="append", default=[], metavar="NAME:PATH",
                        help=f"a build of the program whose hosted address is {URL} "
                             "(cmake -DQM_HOSTED_APP_URL=...; the quillmere target)")
    parser.add_argument("--rtt", default="0,50,150", help="round trips in ms, one batch each")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--cpus", help="run the candidates with taskset -c CPUS")
    parser.add_argument("--json", help="write every batch's samples here")
    parser.add_argument("--table", help="write the markdown tables here; with no candidates, "
                                        "print the tables of an earlier --json again")
    parser.add_argument("--capture", help="write what crosses the server's tap here (tcpdump)")
    parser.add_argument("--resolver", choices=("remote", "cache"), default="remote",
                        help="remote: the candidates ask the server's dnsmasq over the link; "
                             "cache: they ask a caching resolver on their side of the link, "
                             "cleared before each start, which asks the server's")
    parser.add_argument("--clean", action="store_true",
                        help="only remove what an earlier run left behind")
    # Internal: the server and the batch, started inside their namespaces.
    parser.add_argument("--serve", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--client", action="store_true", help=argparse.SUPPRESS)
    for internal in ("--cert", "--key", "--events", "--ca", "--resolv", "--out", "--dns-log",
                     "--cache-pid"):
        parser.add_argument(internal, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.serve:
        return serve(args)
    if args.client:
        return client(args)
    if args.table and not args.build and args.json:
        with open(args.json) as f:
            saved = json.load(f)
        return report({int(k): v for k, v in saved["batches"].items()}, args.table, saved["heading"])
    if os.geteuid() != 0:
        sys.exit("the link benchmark makes network namespaces: run it as root")
    if args.clean:
        clean_up()
        return
    if not (args.bare and args.first_paint and args.build):
        parser.error("--bare, --first-paint and at least one --build are needed")
    for tool in ("vde_switch", "wirefilter", "dnsmasq", "openssl", "ip", "ping", "unshare"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing (Debian: vde2, dnsmasq-base, openssl, iproute2, iputils-ping)")

    # Interrupts end the run through the same clean-up as a failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    if os.path.exists(STATE) or namespaces():
        log("removing what an earlier run left behind")
        clean_up()
    os.makedirs(STATE)
    owned = Owned()
    batches = {}
    heading = (f"Link benchmark {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs, "
               f"{args.rounds} rounds, load {os.getloadavg()[0]:.2f} at the start")
    if args.resolver == "cache":
        heading += (", a caching resolver on the client's side of the link (dnsmasq, cleared "
                    "before each start)")
    try:
        ca, cert, key = make_certificates(STATE)
        resolv = os.path.join(STATE, "resolv.conf")
        with open(resolv, "w") as f:
            f.write(f"nameserver {CACHE_IP if args.resolver == 'cache' else SERVER_IP}\n"
                    "options timeout:2 attempts:1\n")
        events = os.path.join(STATE, "events.sock")
        link = Link(owned, STATE)
        dns_log = start_resolver(owned, STATE)
        cache_pid = start_cache(owned, STATE) if args.resolver == "cache" else None
        start_server(owned, STATE, cert, key, events)
        if args.capture:
            owned.add(subprocess.Popen(
                ["ip", "netns", "exec", SERVER_NS, "tcpdump", "-i", SERVER_TAP, "-n", "-U", "-w",
                 args.capture], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), "tcpdump")
        for rtt in (int(v) for v in args.rtt.split(",")):
            link.set_round_trip(rtt)
            measured = Link.measure_round_trip()
            log(f"== round trip {rtt} ms: ping avg {measured['avg']:.2f} ms")
            out = os.path.join(STATE, f"batch-{rtt}.json")
            if os.path.exists(events):
                os.unlink(events)
            argv = ["ip", "netns", "exec", CLIENT_NS, "unshare", "--mount", "--propagation", "private",
                    sys.executable, os.path.abspath(__file__), "--client", "--ca", ca, "--resolv", resolv,
                    "--events", events, "--out", out, "--dns-log", dns_log, "--bare", args.bare,
                    "--first-paint", args.first_paint, "--rounds", str(args.rounds),
                    "--timeout", str(args.timeout)]
            argv += [a for b in args.build for a in ("--build", b)]
            if args.cpus:
                argv += ["--cpus", args.cpus]
            if cache_pid:
                argv += ["--cache-pid", str(cache_pid)]
            # The batch's temporary files go under STATE too.
            tmp = os.path.join(STATE, "tmp")
            os.makedirs(tmp, exist_ok=True)
            run(argv, env={**os.environ, "TMPDIR": tmp})
            with open(out) as f:
                batch = json.load(f)
            batch["measured_rtt"] = measured
            batch["measured_rtt_after"] = Link.measure_round_trip()
            batches[rtt] = batch
        heading += f", load {os.getloadavg()[0]:.2f} at the end"
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"heading": heading, "batches": batches}, f)
        report(batches, args.table, heading)
    finally:
        owned.end_all()
        clean_up()


if __name__ == "__main__":
    main()
