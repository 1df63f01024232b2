#!/usr/bin/env python3
"""Start-up time and memory of Tesmora against surf and Chromium.

Every browser shows the same page from a web server on loopback; the page's
onload handler fetches a beacon, and the server notes when it arrives. Per
run the script records the time from starting the browser to the page's
request and to the beacon, and one second after the beacon the memory of
every process of the run (the browser and all its descendants: WebKit's web
and network processes, Chromium's zygotes, GPU process and renderers) in two
ways: the summed proportional set size (PSS), and the resident pages with
each counted once. PSS splits a shared page among all the processes on the
machine that map it, so it drops while other programs on the same engine run
(tests, say); the second figure does not. Each run gets a fresh home and XDG
folders and its own Xvfb; the browsers take turns, round after round, after a
warm-up round that is not counted. Medians and the ratios to surf are printed
at the end: surf is the leanest program on the same web engine.

    sudo bash bench/run.sh                  (builds, then runs this script)
    sudo python3 bench/bench.py --bundle build-release/Tesmora.app [--rounds 7]
    sudo python3 bench/bench.py --rounds 0 --idle --cycles 1000

--idle counts the wake-ups (context switches, by thread) of Tesmora's and
surf's UI processes over 10 s with the page loaded; --cycles N clicks
Tesmora's home, back and forward buttons N times each, as a person would,
waiting for each page, and reports how much its processes' memory grew.

The script runs itself in a network namespace of its own (hence root): the
server takes port 80 of a loopback no other program sees, and nothing the
browsers try can leave the machine. It shares that set-up, the Xvfb and the
fresh homes with the end-to-end tests (tests/e2e/sandbox.py), but keeps the
machine's PID namespace: it looks for other programs on the same engine.
Only the standard library is used; Xvfb, xdotool, surf and chromium come
from Debian.
"""

import argparse
import contextlib
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
import sandbox  # noqa: E402

HOST = "127.0.0.1"
SITE_URL = f"http://{HOST}/"

# A plain article, a little longer than the window: some text and a style
# sheet, and the onload handler that sends the beacon. {token} tells the
# server which run the beacon belongs to.
START_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Benchmark page</title>
<style>body {{ font: 16px/1.5 sans-serif; max-width: 40em; margin: 2em auto; color: #222; }}
h1 {{ font-size: 1.6em; }} .note {{ color: #666; }}</style></head>
<body onload="fetch('/beacon?run={token}', {{cache: 'no-store'}})">
<h1>Benchmark page</h1>
{paragraphs}
<p class="note">End of page.</p>
</body></html>
"""

# The page of the navigation cycles: /p/N, reached from / by a redirect so
# that each home click makes a new history entry. pageshow (and not onload)
# also fires when back or forward brings the page from the page cache.
CYCLE_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Page {number}</title></head>
<body><h1>Page {number}</h1>{paragraphs}
<script>addEventListener('pageshow', () => fetch('/shown?page={number}', {{cache: 'no-store'}}));</script>
</body></html>
"""

PARAGRAPHS = "\n".join(
    f"<p>Paragraph {i}: the quick brown fox jumps over the lazy dog, and the lazy dog lets it. "
    "Pack my box with five dozen liquor jugs; how vexingly quick daft zebras jump.</p>" for i in range(1, 21))

# The toolbar's image wells, in window coordinates: their centres.
BACK, FORWARD, HOME = (22, 17), (48, 17), (82, 17)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# --- Web server ----------------------------------------------------------------


class Server:
    """Serves the benchmark pages on port 80 and notes when beacons arrive
    (time.monotonic(), the clock the runs start by)."""

    def __init__(self):
        self.beacons = []  # (arrival, path)
        self.page_requests = []  # arrival of each request for /
        self.cycle_mode = False
        self._page_number = 0
        self._cond = threading.Condition()
        self._token = ""
        self._http = sandbox.HttpServer(self._answer, address=HOST)

    def _answer(self, method, path, request_headers):
        arrival = time.monotonic()
        status, body, headers = 200, b"", {}
        if path.startswith("/beacon") or path.startswith("/shown"):
            with self._cond:
                self.beacons.append((arrival, path))
                self._cond.notify_all()
            status = 204
        elif path == "/" and not self.cycle_mode:
            with self._cond:
                self.page_requests.append(arrival)
            body = START_PAGE.format(token=self._token, paragraphs=PARAGRAPHS).encode()
        elif path == "/":
            with self._cond:
                self._page_number += 1
                number = self._page_number
            status, headers = 302, {"Location": f"/p/{number}"}
        elif re.fullmatch(r"/p/\d+", path):
            body = CYCLE_PAGE.format(number=path[3:], paragraphs=PARAGRAPHS).encode()
        else:
            status, body = 404, b"not found"
        if body:
            headers["Content-Type"] = "text/html; charset=utf-8"
        return status, headers, body

    def expect(self, token):
        """Starts a run: the page now carries token; earlier beacons are dropped."""
        with self._cond:
            self._token = token
            self.beacons.clear()
            self.page_requests.clear()

    def count(self):
        with self._cond:
            return len(self.beacons)

    def wait_beacon(self, after=0, timeout=60.0, prefix="/"):
        """The first beacon (arrival, path) past the first `after` whose path
        starts with prefix, or None when none comes in time."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for beacon in self.beacons[after:]:
                    if beacon[1].startswith(prefix):
                        return beacon
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self._cond.wait(remaining)

    def close(self):
        self._http.close()


# --- Processes -----------------------------------------------------------------


def _stat(pid):
    """(ppid, session id) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[1]), int(fields[3])
    except (OSError, IndexError, ValueError):
        return None


def process_tree(root):
    """The process root and all its descendants, plus any process left in its
    session (one that a descendant forked off and left to init)."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat:
                stats[int(entry)] = stat
    if root not in stats:
        return []
    children = {}
    for pid, (ppid, _) in stats.items():
        children.setdefault(ppid, []).append(pid)
    tree, todo = set(), [root]
    while todo:
        pid = todo.pop()
        if pid not in tree:
            tree.add(pid)
            todo.extend(children.get(pid, []))
    tree.update(pid for pid, (_, sid) in stats.items() if sid == root)
    return sorted(tree)


def command_name(pid):
    """The program's name, and for Chromium the kind of its process."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return "?"
    name = os.path.basename(command.split(" ", 1)[0]) or "?"
    kind = re.search(r"--type=(\S+)", command)
    return f"{name}:{kind.group(1)}" if kind else name


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def maps_gl_driver(pid):
    """Whether the process has a Mesa driver mapped: the sign of compositing
    on the GPU path (llvmpipe, here)."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return any(("dri/" in line or "libgallium" in line) for line in f)
    except OSError:
        return False


def tree_memory(root):
    """[(pid, name, pss KiB)] of every process of the run."""
    return [(pid, command_name(pid), pss_kib(pid)) for pid in process_tree(root)]


PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


def resident_kib(pids):
    """The resident memory of the processes with each physical page counted
    once (from /proc/PID/pagemap, whose frame numbers need root): what the run
    costs when nothing else on the machine shares its libraries. PSS divides
    a shared library's pages among every process that maps it, so it drops
    when other programs on the same engine happen to run."""
    frames = set()
    chunk_size = 8 * 8192
    zeros = bytes(chunk_size)
    for pid in pids:
        ranges, current = [], None
        try:
            with open(f"/proc/{pid}/smaps") as f:
                for line in f:
                    head = line.split(None, 1)[0]
                    if not head.endswith(":"):
                        start, end = head.split("-")
                        current = (int(start, 16), int(end, 16))
                    elif head == "Rss:" and line.split()[1] != "0":
                        ranges.append(current)
            with open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
                for start, end in ranges:
                    pos, stop = start // PAGE_SIZE * 8, end // PAGE_SIZE * 8
                    while pos < stop:
                        pagemap.seek(pos)
                        chunk = pagemap.read(min(chunk_size, stop - pos))
                        if not chunk:
                            break
                        pos += len(chunk)
                        if chunk != zeros[:len(chunk)]:
                            # Bit 63: present; bits 0-54: the frame number.
                            frames.update(v & ((1 << 55) - 1) for v in memoryview(chunk).cast("Q") if v >> 63)
        except OSError:
            continue
    return len(frames) * PAGE_SIZE // 1024


def engine_sharers(tree):
    """Processes outside the run that map the web engine's library: while
    they run, the run's PSS is lower than it would be alone."""
    tree = set(tree)
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in tree:
            with contextlib.suppress(OSError), open(f"/proc/{entry}/maps") as f:
                if "libwebkit2gtk" in f.read():
                    count += 1
    return count


def stop_tree(process, timeout=5):
    """Ends a browser we started with everything it started: its process
    group, then by pid whatever of its tree is left."""
    members = process_tree(process.pid)

    def send(sig):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(process.pid, sig)
        for pid in members:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, sig)

    send(signal.SIGTERM)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout)
    deadline = time.monotonic() + timeout
    while any(_stat(pid) for pid in members if pid != process.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    send(signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout)


def context_switches(pid):
    """{thread id: (name, voluntary + involuntary switches)} of a process."""
    result = {}
    with contextlib.suppress(OSError):
        for tid in os.listdir(f"/proc/{pid}/task"):
            values = {}
            with contextlib.suppress(OSError), open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    key, _, value = line.partition(":")
                    values[key] = value.strip()
            if "voluntary_ctxt_switches" in values:
                result[int(tid)] = (values["Name"], int(values["voluntary_ctxt_switches"]) +
                                    int(values["nonvoluntary_ctxt_switches"]))
    return result


# --- A run ---------------------------------------------------------------------


class Run:
    """One browser in its own Xvfb with a fresh home; a context manager that
    stops everything it started."""

    def __init__(self, name, command, server, token):
        self.name, self.command, self.server, self.token = name, command, server, token
        self.process = None

    def __enter__(self):
        self._stack = contextlib.ExitStack()
        self.tmp = tempfile.mkdtemp(prefix=f"tesmora-bench-{self.name}-")
        self._stack.callback(shutil.rmtree, self.tmp, ignore_errors=True)
        try:
            self._start_x()
            self.env = self._environment()
        except BaseException:
            self._stack.close()
            raise
        return self

    def __exit__(self, *exc):
        self._stack.close()

    def _start_x(self):
        xvfb, self.display = sandbox.start_xvfb()
        self._stack.callback(sandbox.stop, xvfb)

    def _environment(self):
        return sandbox.fresh_environment(self.tmp, self.display)

    def start(self):
        """Starts the browser; gives the time it was started."""
        self.server.expect(self.token)
        self.log = self._stack.enter_context(open(os.path.join(self.tmp, "browser.log"), "w"))
        command = [part.format(tmp=self.tmp) for part in self.command]
        started = time.monotonic()
        self.process = subprocess.Popen(command, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=self.tmp, start_new_session=True)
        self._stack.callback(stop_tree, self.process)
        return started

    def log_tail(self):
        with contextlib.suppress(OSError), open(os.path.join(self.tmp, "browser.log"), errors="replace") as f:
            return f.read()[-2000:]
        return ""

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                              text=True, timeout=10).stdout

    def find_window(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ids = self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid)).split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise RuntimeError("the browser showed no window")


# --- The browsers ------------------------------------------------------------------


def browsers(options):
    executable = os.path.join(options.app, "Contents", "MacOS", "tesmora")
    return {
        "tesmora": [executable],
        "surf": ["surf", SITE_URL],
        "chromium": ["chromium", f"--app={SITE_URL}", "--no-sandbox", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir={tmp}/chromium"],
    }


def prepare_bundle(bundle, work):
    """The built bundle under the loopback host's name: the bundle's name is
    the site."""
    app = os.path.join(work, f"{HOST}.app")
    shutil.copytree(bundle, app, symlinks=True)
    return app


# --- Start-up: time to onload and memory -------------------------------------------


def measure_start(name, command, server, token, settle):
    with Run(name, command, server, token) as run:
        started = run.start()
        beacon = server.wait_beacon(prefix="/beacon", timeout=60)
        if beacon is None:
            raise RuntimeError(f"{name}: no beacon within 60 s; its output:\n{run.log_tail()}")
        time.sleep(settle)
        processes = tree_memory(run.process.pid)
        pids = [p[0] for p in processes]
        resident = resident_kib(pids)
        gl = [pname for pid, pname, _ in processes if maps_gl_driver(pid)]
        return {"browser": name, "onload_ms": (beacon[0] - started) * 1000,
                "request_ms": (server.page_requests[0] - started) * 1000 if server.page_requests else None,
                "pss_mib": sum(p[2] for p in processes) / 1024, "resident_mib": resident / 1024,
                "engine_sharers": engine_sharers(pids),
                "processes": [{"name": pname, "pss_mib": round(pss / 1024, 1)} for _, pname, pss in processes],
                "gl_driver_in": sorted(set(gl))}


def start_benchmark(options, commands, server):
    names = [n for n in options.browsers if n in commands]
    results = []
    total = options.rounds + 1
    for round_number in range(total):
        # Each round in another order, so that no browser always goes first.
        order = names[round_number % len(names):] + names[:round_number % len(names)]
        for name in order:
            token = f"{name}-{round_number}"
            result = measure_start(name, commands[name], server, token, options.settle)
            result["round"] = round_number
            warm_up = round_number == 0
            log(f"{'warm-up' if warm_up else f'round {round_number}'}: {name:9} "
                f"page asked for {result['request_ms'] or 0:4.0f} ms, onload {result['onload_ms']:4.0f} ms  PSS {result['pss_mib']:6.1f} MiB  "
                f"resident {result['resident_mib']:6.1f} MiB  ("
                + ", ".join(f"{p['name']} {p['pss_mib']:.1f}" for p in result["processes"]) + ")"
                + (f"  [{result['engine_sharers']} other WebKit processes running]"
                   if result["engine_sharers"] else ""))
            if not warm_up:
                results.append(result)
    return results


def report_start(results, names):
    medians = {}
    for name in names:
        runs = [r for r in results if r["browser"] == name]
        if runs:
            medians[name] = {key: statistics.median(r[key] for r in runs)
                             for key in ("request_ms", "onload_ms", "pss_mib", "resident_mib")}
            medians[name]["runs"] = len(runs)
    surf = medians.get("surf")

    def ratio(name, key):
        return f"{medians[name][key] / surf[key]:.2f}" if surf else "-"

    print(f"{'browser':10} {'runs':>4} {'asked ms':>9} {'onload ms':>10} {'x surf':>7} {'PSS MiB':>8} {'x surf':>7} "
          f"{'resident MiB':>13} {'x surf':>7}")
    for name, m in medians.items():
        print(f"{name:10} {m['runs']:4} {m['request_ms']:9.0f} {m['onload_ms']:10.0f} {ratio(name, 'onload_ms'):>7} "
              f"{m['pss_mib']:8.1f} {ratio(name, 'pss_mib'):>7} {m['resident_mib']:13.1f} "
              f"{ratio(name, 'resident_mib'):>7}")
    print("(asked: from exec to the page's request; onload: from exec to the beacon; PSS: summed over the run's processes one second after the beacon; resident: the same pages, each "
          "counted once, whoever else maps them)")
    for name in names:
        gl = {g for r in results if r["browser"] == name for g in r["gl_driver_in"]}
        if gl:
            print(f"{name}: Mesa's GL driver (llvmpipe) is mapped in {', '.join(sorted(gl))}")
    disturbed = sum(1 for r in results if r["engine_sharers"])
    if disturbed:
        print(f"warning: in {disturbed} of {len(results)} runs other WebKit processes were running; "
              "their PSS is lower than alone")
    if surf and "tesmora" in medians:
        t = medians["tesmora"]
        print(f"targets: onload <= 0.9 x surf: {'met' if t['onload_ms'] <= 0.9 * surf['onload_ms'] else 'MISSED'}; "
              f"PSS <= 0.8 x surf: {'met' if t['pss_mib'] <= 0.8 * surf['pss_mib'] else 'MISSED'}")
    return medians


# --- Idle wake-ups ------------------------------------------------------------------


def idle_benchmark(name, command, server, seconds, settle):
    with Run(name, command, server, f"{name}-idle") as run:
        run.start()
        if server.wait_beacon(prefix="/beacon", timeout=60) is None:
            raise RuntimeError(f"{name}: no beacon within 60 s; its output:\n{run.log_tail()}")
        time.sleep(settle)
        pid = run.process.pid
        before = context_switches(pid)
        time.sleep(seconds)
        after = context_switches(pid)
    by_thread = []
    for tid, (thread, count) in after.items():
        delta = count - before.get(tid, (thread, 0))[1]
        if delta:
            by_thread.append((thread, tid, delta))
    total = sum(d for _, _, d in by_thread)
    print(f"{name}: {total} context switches of the UI process in {seconds:g} s with the page loaded"
          + (": " + ", ".join(f"{t} ({tid}) {d}" for t, tid, d in sorted(by_thread, key=lambda x: -x[2]))
             if by_thread else ""))
    return {"browser": name, "seconds": seconds, "switches": total,
            "by_thread": [{"thread": t, "tid": tid, "switches": d} for t, tid, d in by_thread]}


# --- Navigation cycles -----------------------------------------------------------------


def cycle_benchmark(app, server, cycles, warm_up=20):
    """Clicks home, back and forward `cycles` times; the PSS of Tesmora's
    processes before (after a few warm-up cycles) and after."""
    server.cycle_mode = True
    executable = os.path.join(app, "Contents", "MacOS", "tesmora")
    with Run("tesmora", [executable], server, "cycles") as run:
        run.start()
        if server.wait_beacon(prefix="/shown", timeout=60) is None:
            raise RuntimeError(f"no page shown within 60 s; output:\n{run.log_tail()}")
        window = run.find_window()
        missed = 0

        def click(where):
            nonlocal missed
            seen = server.count()
            run.xdotool("mousemove", "--window", window, str(where[0]), str(where[1]), "click", "1")
            if server.wait_beacon(after=seen, prefix="/shown", timeout=10) is None:
                missed += 1

        def cycle_range(count):
            for _ in range(count):
                click(HOME)
                click(BACK)
                click(FORWARD)

        cycle_range(warm_up)
        time.sleep(1)
        before = tree_memory(run.process.pid)
        resident_before = resident_kib([p[0] for p in before])
        sharers_before = engine_sharers([p[0] for p in before])
        started = time.monotonic()
        for done in range(0, cycles, 100):
            cycle_range(min(100, cycles - done))
            log(f"cycles: {min(done + 100, cycles)} of {cycles}: PSS "
                f"{sum(p[2] for p in tree_memory(run.process.pid)) / 1024:.1f} MiB, {missed} clicks without a page")
        elapsed = time.monotonic() - started
        time.sleep(1)
        after = tree_memory(run.process.pid)
        resident_after = resident_kib([p[0] for p in after])
        sharers_after = engine_sharers([p[0] for p in after])
        pages = [b[1] for b in server.beacons[-3:]]
    server.cycle_mode = False

    def by_name(memory):
        totals = {}
        for _, pname, pss in memory:
            totals[pname] = totals.get(pname, 0) + pss
        return totals

    growth = (sum(p[2] for p in after) - sum(p[2] for p in before)) / 1024
    resident_growth = (resident_after - resident_before) / 1024
    b, a = by_name(before), by_name(after)
    print(f"tesmora: {cycles} home/back/forward cycles by clicks in {elapsed:.0f} s; "
          f"PSS {sum(p[2] for p in before) / 1024:.1f} -> {sum(p[2] for p in after) / 1024:.1f} MiB "
          f"(growth {growth:+.1f} MiB: " +
          ", ".join(f"{n} {(a.get(n, 0) - b.get(n, 0)) / 1024:+.1f}" for n in sorted(set(a) | set(b))) +
          f"); resident {resident_before / 1024:.1f} -> {resident_after / 1024:.1f} MiB "
          f"(growth {resident_growth:+.1f} MiB); clicks without a page shown: {missed}; "
          f"last pages: {' '.join(pages)}")
    if sharers_before != sharers_after:
        print(f"warning: other WebKit processes running before and after: {sharers_before} and {sharers_after}; "
              "the PSS growth is not the program's, the resident growth is")
    return {"cycles": cycles, "seconds": elapsed, "growth_mib": growth, "resident_growth_mib": resident_growth,
            "missed": missed, "engine_sharers": [sharers_before, sharers_after], "before": b, "after": a}


# --- Main ------------------------------------------------------------------------------


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    default_bundle = os.environ.get("TESMORA_BUNDLE", os.path.join(root, "build-release", "Tesmora.app"))
    parser.add_argument("--bundle", default=default_bundle,
                        help="the built Tesmora.app (default: $TESMORA_BUNDLE or build-release/Tesmora.app)")
    parser.add_argument("--rounds", type=int, default=7, help="counted rounds after the warm-up (0: none)")
    parser.add_argument("--browsers", default="tesmora,surf,chromium", help="which browsers, comma-separated")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds from the beacon to the memory reading")
    parser.add_argument("--idle", action="store_true", help="count Tesmora's (and surf's) idle wake-ups")
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    # The engine fades a page's overlay scrollbars out at 60 frames a second
    # for a few seconds after it loads: the count begins after that.
    parser.add_argument("--idle-settle", type=float, default=6.0, help="seconds from the beacon to the count")
    parser.add_argument("--cycles", type=int, default=0, help="home/back/forward click cycles to measure")
    parser.add_argument("--json", help="also write every figure to this file")
    options = parser.parse_args()
    options.browsers = [b.strip() for b in options.browsers.split(",") if b.strip()]
    options.bundle = os.path.abspath(options.bundle)
    if not os.path.isfile(os.path.join(options.bundle, "Contents", "MacOS", "tesmora")):
        sys.exit(f"no bundle at {options.bundle}: build it, or pass --bundle")
    for tool in ["Xvfb", "xdpyinfo", "xdotool"] + [b for b in options.browsers if b != "tesmora"]:
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: apt-get install -y xvfb x11-utils xdotool surf chromium")

    sandbox.enter(pid=False, private_tmp=False)
    # Interrupted, the runs still stop their browsers.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))

    work = tempfile.mkdtemp(prefix="tesmora-bench-")
    server = Server()
    figures = {}
    try:
        options.app = prepare_bundle(options.bundle, work)
        commands = browsers(options)
        if options.rounds > 0:
            results = start_benchmark(options, commands, server)
            medians = report_start(results, options.browsers)
            figures["start"] = {"runs": results, "medians": medians}
        if options.idle:
            figures["idle"] = [idle_benchmark(n, commands[n], server, options.idle_seconds, options.idle_settle)
                               for n in ("tesmora", "surf") if n in commands and shutil.which(commands[n][0])]
        if options.cycles > 0:
            figures["cycles"] = cycle_benchmark(options.app, server, options.cycles)
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    if options.json:
        with open(options.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
