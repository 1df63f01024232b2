"""End-to-end harness: the real program in a real X server, with a web site of
the test's own making.

A test file is a script that calls main() with its test functions:

    import harness

    @harness.case(window_manager=True)
    def closes_cleanly(session):
        session.serve("site.test", "/", "<html>...</html>")
        session.start_app("site.test")
        ...

    if __name__ == "__main__":
        harness.main()

Each run re-executes itself in its own PID, network and mount namespaces (as
root; see sandbox.py), so that the web server on port 80, the host names, the
X server and /tmp belong to the test alone and tests can run side by side.
Killed, the script takes every process it started with it; without root it
is skipped (exit status 77). Every test function gets a fresh Session: a
temporary home, an HTTP server, an Xvfb (and, when asked, a window manager), a
recording default browser. Everything started is stopped when the test ends,
also on failure or SIGTERM; a failed test leaves a screenshot and the
program's output in the artifacts folder.

Every wait is bounded by the script's budget (--budget, 110 s by default,
within CTest's timeout): a wait that would run past it fails with a clear
message instead.
"""

import argparse
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse

import sandbox

DEFAULT_BUDGET = 110
# When the script's budget runs out, in time.monotonic()'s seconds (a clock
# every process on the machine shares).
_DEADLINE = "TESMORA_E2E_DEADLINE"
_deadline = float(os.environ.get(_DEADLINE) or time.monotonic() + DEFAULT_BUDGET)

# The names of a site's four geometry files: "<site>-<name>.txt".
GEOMETRY_FILES = ("top", "left", "height", "width")

# Host names the program may ask for besides the site: the maker's server
# (its about page).
DEFAULT_HOSTS = ["tesmora.example"]

# Libraries built for the tests and loaded into the program, by the variable
# in which CTest passes each one's path (tests/e2e/CMakeLists.txt): a GTK
# module that runs a nested main loop on SIGUSR2, and a library whose
# hand-over to the default browser raises an exception.
NESTED_LOOP_MODULE = "TESMORA_E2E_NESTED_LOOP_MODULE"
FAILING_LAUNCH = "TESMORA_E2E_FAILING_LAUNCH"


class TestFailure(AssertionError):
    pass


class TimedOut(TestFailure):
    """A wait_until that did not see its condition."""


class Terminated(BaseException):
    """The script was sent SIGTERM: it cleans up and ends."""


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def remaining():
    """The seconds left of the script's budget."""
    return _deadline - time.monotonic()


def _capped(timeout):
    """timeout, cut to what is left of the budget (and at least a second, so
    that clean-up still has a chance once it is spent)."""
    return max(min(timeout, remaining()), 1.0)


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls predicate until it gives a true value, which is returned; for at
    most timeout seconds, and never past the script's budget. what: a text, or
    a function that gives one when the wait fails."""
    limit = min(timeout, remaining())
    deadline = time.monotonic() + limit
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            what = what() if callable(what) else what
            if limit < timeout:
                raise TimedOut(f"the script's time ran out after {max(limit, 0):.1f} s of a {timeout:g} s wait "
                               f"for {what}")
            raise TimedOut(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def stays(predicate, seconds, what):
    """Checks that predicate holds throughout a short time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        check(predicate(), f"not {what}")
        time.sleep(0.1)


def test_library(variable):
    """The path of the test library passed in variable; fails when it is not
    there."""
    path = os.environ.get(variable)
    check(path and os.path.exists(path),
          f"no library at {path!r}: build the tests, and run this through CTest or set {variable}")
    return path


def nested_loop_env(kind):
    """The environment that loads the nested-loop module: kind "dialog" runs
    a modal dialog, "loop" a bare loop that nothing ends."""
    return {"GTK_MODULES": test_library(NESTED_LOOP_MODULE), "TESMORA_TEST_NESTED_LOOP": kind}


def script_environment():
    """The environment for a harness script started by a test: this one's,
    without what ties it to this script's namespaces and budget."""
    return {name: value for name, value in os.environ.items() if name not in (_DEADLINE, sandbox.MARKER)}


def _wait_for_exit(process, timeout, what):
    """process's exit status; fails when it does not end within timeout (or
    the budget)."""
    try:
        return process.wait(min(timeout, max(remaining(), 0)))
    except subprocess.TimeoutExpired:
        budget = " (the script's time ran out)" if remaining() < timeout else ""
        raise TimedOut(f"{what} did not end within {timeout:g} s{budget}") from None


def session_processes(session_id):
    """The names of the processes in a session: a program started in a session
    of its own, and its web engine's processes."""
    names = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[3]) == session_id:
                    with open(f"/proc/{pid}/comm") as c:
                        names.append(c.read().strip())
        except (OSError, IndexError, ValueError):
            pass
    return sorted(names)


def _run(args, timeout=30, check_status=True, **kwargs):
    """Runs a command to its end. The default time is generous: the X server
    can take seconds to answer while it lays out a window of the largest size."""
    result = subprocess.run(args, capture_output=True, text=True, timeout=_capped(timeout), **kwargs)
    if check_status and result.returncode != 0:
        raise TestFailure(f"{' '.join(map(str, args))} failed ({result.returncode}): {result.stderr.strip()}")
    return result


# --- Web server ----------------------------------------------------------------


class Response:
    def __init__(self, body=b"", content_type="text/html; charset=utf-8", status=200, headers=None):
        self.body = body.encode() if isinstance(body, str) else body
        self.content_type = content_type
        self.status = status
        self.headers = headers or {}


class Request:
    def __init__(self, method, host, path, headers):
        self.method, self.host, self.path, self.headers = method, host, path, headers

    def __repr__(self):
        return f"{self.method} http://{self.host}{self.path}"


class WebServer:
    """HTTP on port 80 of the namespace's loopback. Records every request and
    serves what the test gave for (host, path); anything else is a 404."""

    def __init__(self):
        self.requests = []
        self._routes = {}
        self._lock = threading.Lock()
        self._http = sandbox.HttpServer(self._answer)

    def _answer(self, method, path, headers):
        host = (headers.get("Host") or "").split(":")[0].lower()
        request = Request(method, host, path, dict(headers))
        with self._lock:
            self.requests.append(request)
            response = self._routes.get((host, path.split("?")[0]))
        if callable(response):
            response = response(request)
        if response is None:
            response = Response("<html><body>not found</body></html>", status=404)
        return (response.status,
                {"Content-Type": response.content_type, "Cache-Control": "no-store", **response.headers},
                response.body)

    def route(self, host, path, response):
        """response: a Response, a str/bytes body, or a function of the Request."""
        if isinstance(response, (str, bytes)):
            response = Response(response)
        with self._lock:
            self._routes[(host.lower(), path)] = response

    def requests_for(self, host=None, path=None):
        with self._lock:
            return [r for r in self.requests
                    if (host is None or r.host == host.lower()) and (path is None or r.path == path)]

    def wait_for_request(self, host=None, path=None, timeout=30):
        return wait_until(lambda: self.requests_for(host, path), timeout,
                          f"a request for http://{host or '*'}{path or '/*'}")[0]

    def close(self):
        self._http.close()


# --- Screenshots -------------------------------------------------------------


class Image:
    """An RGB image read from a file through ImageMagick."""

    def __init__(self, path, background=None):
        """background (r, g, b): what shows through the transparent parts of
        a picture, as the window's background does through a control's."""
        flatten = ["-background", "rgb({},{},{})".format(*background), "-flatten"] if background else []
        data = subprocess.run(["convert", str(path), *flatten, "-depth", "8", "ppm:-"], capture_output=True,
                              check=True, timeout=_capped(30)).stdout
        # P6 header: magic, width, height, maximum, separated by blanks
        # (and comments), then one blank and the samples.
        tokens, pos = [], 0
        while len(tokens) < 4:
            if data[pos:pos + 1].isspace():
                pos += 1
            elif data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
            else:
                end = pos
                while not data[end:end + 1].isspace():
                    end += 1
                tokens.append(data[pos:end])
                pos = end
        check(tokens[0] == b"P6" and tokens[3] == b"255", f"unexpected image format {tokens!r}")
        self.width, self.height = int(tokens[1]), int(tokens[2])
        self.pixels = data[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def crop(self, left, top, width, height):
        check(0 <= left and left + width <= self.width and 0 <= top and top + height <= self.height,
              f"{width}x{height}+{left}+{top} is not inside the {self.width}x{self.height} image")
        part = Image.__new__(Image)
        part.width, part.height = width, height
        part.pixels = b"".join(self.pixels[((top + row) * self.width + left) * 3:][:width * 3]
                               for row in range(height))
        return part

    def differing_share(self, other, tolerance=24):
        """The fraction of pixels that differ from other's (of the same size)
        by more than tolerance in some channel."""
        check((self.width, self.height) == (other.width, other.height),
              f"comparing a {self.width}x{self.height} image with a {other.width}x{other.height} one")
        differing = sum(1 for i in range(0, len(self.pixels), 3)
                        if any(abs(self.pixels[i + c] - other.pixels[i + c]) > tolerance for c in range(3)))
        return differing / (self.width * self.height)

    def brightness(self):
        """The mean of all samples, 0 (black) to 255 (white)."""
        return sum(self.pixels) / len(self.pixels) if self.pixels else 0.0

    def share_of(self, colour, tolerance=8):
        """The fraction of pixels within tolerance of colour (r, g, b)."""
        matching = total = 0
        for i in range(0, len(self.pixels), 3 * 7):  # every 7th pixel is plenty
            total += 1
            if all(abs(self.pixels[i + c] - colour[c]) <= tolerance for c in range(3)):
                matching += 1
        return matching / total if total else 0.0

    def distinct_colours(self):
        return len({bytes(self.pixels[i:i + 3]) for i in range(0, len(self.pixels), 3 * 7)})


# --- Session -------------------------------------------------------------------


class Window:
    def __init__(self, session, window_id):
        self.session, self.id = session, window_id

    def _attributes(self):
        out = _run(["xwininfo", "-id", str(self.id)], env=self.session.x_env).stdout
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return values

    def geometry(self):
        """(left, top, width, height) of the window's content, in screen pixels."""
        values = self._attributes()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def override_redirect(self):
        """Whether the window bypasses the window manager, as tooltips and
        menus do."""
        return self._attributes().get("Override Redirect State") == "yes"

    def move(self, left, top):
        """Asks for the content at (left, top) of the screen, as a user's drag
        would (through the window manager, when there is one)."""
        self.session.xdotool("windowmove", str(self.id), str(left), str(top))

    def resize(self, width, height):
        self.session.xdotool("windowsize", str(self.id), str(width), str(height))

    def title(self):
        return _run(["xdotool", "getwindowname", str(self.id)], env=self.session.x_env).stdout.rstrip("\n")

    def screenshot(self, name):
        left, top, width, height = self.geometry()
        return self.session.screenshot(name, crop=(left, top, width, height))

    def wait_for_screenshot(self, name, predicate, what, timeout=30):
        """Takes screenshots until predicate(image) holds (pages are drawn some
        time after they arrive) and gives that image."""
        return wait_until(lambda: (lambda image: image if predicate(image) else None)(self.screenshot(name)),
                          timeout, what, interval=0.2)

    def steady_screenshot(self, name, what, timeout=30):
        """A screenshot taken once the window has stopped changing: the first
        that is the same as the one before it."""
        last = []

        def same_as_last(image):
            same = bool(last) and image.pixels == last[0].pixels
            last[:] = [image]
            return same

        return self.wait_for_screenshot(name, same_as_last, f"{what} to stop changing", timeout)

    def click(self, x, y, button=1):
        """Presses and releases at (x, y) of the window's content."""
        self.mouse_move(x, y)
        self.session.xdotool("click", str(button))

    def mouse_move(self, x, y):
        left, top, _, _ = self.geometry()
        self.session.mouse_move(left + x, top + y)

    def mouse_down(self, x, y, button=1):
        self.mouse_move(x, y)
        self.session.xdotool("mousedown", str(button))

    def mouse_up(self, x, y, button=1):
        self.mouse_move(x, y)
        self.session.xdotool("mouseup", str(button))

    def key(self, *keys):
        """Types keys (xdotool names, e.g. "ctrl+c") into the focused window."""
        self.session.xdotool("windowfocus", "--sync", str(self.id))
        self.session.xdotool("key", "--clearmodifiers", *keys)

    def close(self):
        """Asks the window to close as the window manager's close button does
        (WM_DELETE_WINDOW); needs the session's window manager."""
        check(self.session.window_manager, "closing a window needs a session with window_manager=True")
        _run(["wmctrl", "-i", "-c", hex(self.id)], env=self.session.x_env)


class Session:
    def __init__(self, bundle, artifacts, name, hosts=(), window_manager=False):
        self.bundle, self.artifacts, self.name = bundle, artifacts, name
        self.window_manager = window_manager
        self._stack = contextlib.ExitStack()
        self.app = None
        self.runs = 0
        try:
            self._set_up(list(hosts) + DEFAULT_HOSTS)
        except BaseException:
            self._stack.close()
            raise

    # --- Set-up ---------------------------------------------------------------

    def _set_up(self, hosts):
        self.tmp = tempfile.mkdtemp(prefix=f"tesmora-e2e-{self.name}-")
        self._stack.callback(shutil.rmtree, self.tmp, ignore_errors=True)
        # Read once every program has been stopped (a stop is a close, and a
        # sanitized build checks for leaks as it ends), before the logs go.
        self.sanitizer_reports = []
        self._stack.callback(self._collect_sanitizer_reports)

        hosts_file = os.path.join(self.tmp, "hosts")
        with open(hosts_file, "w") as f:
            f.write("127.0.0.1 localhost\n::1 localhost\n")
            for host in hosts:
                f.write(f"127.0.0.1 {host}\n")
        _run(["mount", "--bind", hosts_file, "/etc/hosts"])
        self._stack.callback(_run, ["umount", "/etc/hosts"], check_status=False)

        self.server = WebServer()
        self._stack.callback(self.server.close)

        self._start_x()
        if self.window_manager:
            self._start_window_manager()
        self._make_home()

    def _log(self, name):
        return self._stack.enter_context(open(os.path.join(self.tmp, name), "w"))

    def _start_x(self):
        log = self._log("xvfb.log")
        try:
            xvfb, self.display = sandbox.start_xvfb(log=log, timeout=_capped(20))
        except RuntimeError as failure:
            log.flush()
            with open(log.name, errors="replace") as f:
                raise TestFailure(f"{failure}; the X server said:\n{f.read()[-3000:]}") from None
        self._stack.callback(_stop, xvfb)
        self.x_env = dict(os.environ, DISPLAY=self.display)

    def _start_window_manager(self):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.x_env, stdout=subprocess.DEVNULL,
                              stderr=self._log("openbox.log"))
        self._stack.callback(_stop, wm)
        wait_until(lambda: subprocess.run(["wmctrl", "-m"], env=self.x_env, capture_output=True).returncode == 0,
                   20, "the window manager")

    def _make_home(self):
        def folder(*parts, mode=0o755):
            path = os.path.join(self.tmp, *parts)
            os.makedirs(path, mode=mode, exist_ok=True)
            return path

        self.app_env = sandbox.fresh_environment(self.tmp, self.display)
        self.home = self.app_env["HOME"]
        self.config_home = self.app_env["XDG_CONFIG_HOME"]
        self.data_home = self.app_env["XDG_DATA_HOME"]
        self.cache_home = self.app_env["XDG_CACHE_HOME"]
        self.runtime_dir = self.app_env["XDG_RUNTIME_DIR"]
        # The system's data folders hold its applications; of them only the
        # MIME database is kept, which GdkPixbuf needs to tell a PNG.
        data_dirs = folder("data-dirs")
        if os.path.isdir("/usr/share/mime"):
            os.symlink("/usr/share/mime", os.path.join(data_dirs, "mime"))

        # The default browser: a recorder of the addresses it is given, so that
        # no real browser on the machine can start.
        self.launched_file = os.path.join(self.tmp, "launched.txt")
        recorder = os.path.join(self.tmp, "recorder.sh")
        with open(recorder, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.launched_file}'\n")
        os.chmod(recorder, 0o755)
        schemes = ["http", "https", "mailto"]
        with open(os.path.join(folder("home", ".local", "share", "applications"), "recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec={recorder} %u\n"
                    f"MimeType={''.join(f'x-scheme-handler/{s};' for s in schemes)}\n")
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write(f"x-scheme-handler/{s}=recorder.desktop\n")

        self.app_env["XDG_DATA_DIRS"] = data_dirs

    # --- The program ------------------------------------------------------------

    def serve(self, host, path, response):
        self.server.route(host, path, response)

    def start_app(self, bundle_name, args=(), env=None):
        """Copies the bundle to <tmp>/<bundle_name>.app (once) and starts it.
        The program may be started again once it has ended: it then finds the
        preferences and web data its earlier run left."""
        check(self.app is None or self.app.poll() is not None, "the program is already running")
        self.app_bundle = os.path.join(self.tmp, bundle_name + ".app")
        if not os.path.exists(self.app_bundle):
            shutil.copytree(self.bundle, self.app_bundle, symlinks=True)
        self.runs += 1
        self.stdout_path = os.path.join(self.tmp, f"app-{self.runs}.stdout")
        self.stderr_path = os.path.join(self.tmp, f"app-{self.runs}.stderr")
        executable = os.path.join(self.app_bundle, "Contents", "MacOS", "tesmora")
        self.app = subprocess.Popen([executable, *args], env=dict(self.app_env, **(env or {})),
                                    stdout=self._log(os.path.basename(self.stdout_path)),
                                    stderr=self._log(os.path.basename(self.stderr_path)),
                                    cwd=self.tmp, start_new_session=True)
        # The web engine's processes share the program's process group.
        self._stack.callback(_stop, self.app, group=True)
        return self.app

    def wait_exit(self, timeout=20):
        return _wait_for_exit(self.app, timeout, "the program")

    def run_nested_loop(self):
        """Has the program, started with nested_loop_env, run its nested loop."""
        self.app.send_signal(signal.SIGUSR2)
        wait_until(lambda: "nested loop running" in self.stderr(), 5, "the nested loop to run")

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def saved_geometry(self, site):
        """What the geometry files of site hold, by name in GEOMETRY_FILES'
        order (None for a missing file)."""
        contents = {}
        for name in GEOMETRY_FILES:
            path = os.path.join(self.config_home, f"{site}-{name}.txt")
            contents[name] = open(path).read() if os.path.exists(path) else None
        return contents

    def check_geometry_written(self, site, what):
        """Each of site's four geometry files holds a whole number."""
        for name, text in self.saved_geometry(site).items():
            check(text is not None and re.fullmatch(r"-?[0-9]+", text),
                  f"{what}: the geometry file {site}-{name}.txt was not written")

    def beacons(self, host, path):
        """The query strings of the beacons a page sent to path on host, as
        dicts, in the order they came."""
        addresses = [urllib.parse.urlsplit(r.path) for r in self.server.requests_for(host)]
        return [dict(urllib.parse.parse_qsl(a.query, keep_blank_values=True)) for a in addresses if a.path == path]

    def wait_for_beacon(self, host, path, timeout=10, where=lambda query: True):
        """The query of the latest beacon to path for which where holds."""
        return wait_until(lambda: [q for q in self.beacons(host, path) if where(q)], timeout,
                          f"the page's beacon to {path}")[-1]

    def launched_urls(self):
        """What was handed to the default browser so far."""
        try:
            with open(self.launched_file) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for_launch(self, timeout=10):
        """The default browser starts asynchronously: waits for its first URL."""
        return wait_until(self.launched_urls, timeout, "the default browser to be started")

    def wait_for_launches_to_end(self, timeout=10):
        """Waits until no default browser started so far is still running, so
        that launched_urls() holds every address handed over until now."""
        recorder = os.path.join(self.tmp, "recorder.sh").encode()

        def running():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                with contextlib.suppress(OSError), open(f"/proc/{pid}/cmdline", "rb") as f:
                    if recorder in f.read().split(b"\0"):
                        return True
            return False

        wait_until(lambda: not running(), timeout, "the default browsers started to end")

    # --- The display --------------------------------------------------------------

    def xdotool(self, *args, timeout=30):
        return _run(["xdotool", *args], env=self.x_env, timeout=timeout).stdout

    def mouse_location(self):
        out = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def mouse_move(self, x, y):
        """Moves the pointer to (x, y) of the screen and waits until it is there
        (xdotool's own --sync waits for ever when it is there already)."""
        self.xdotool("mousemove", str(x), str(y))
        wait_until(lambda: self.mouse_location() == (x, y), 5, f"the pointer to reach {x}, {y}", interval=0.02)

    def find_window(self, name=None, timeout=30):
        """The program's visible top-level window (by title regex, or by the
        program's process id)."""
        query = ["--name", name] if name else ["--pid", str(self.app.pid)]

        def search():
            check(self.app is None or self.app.poll() is None,
                  f"the program ended ({self.app.returncode}) before its window showed")
            result = _run(["xdotool", "search", "--onlyvisible", *query], env=self.x_env, check_status=False)
            ids = [int(line) for line in result.stdout.split()]
            return ids[0] if ids else None

        return Window(self, wait_until(search, timeout, f"a window {query}"))

    def visible_windows(self):
        """Every window of the program's that is on screen now, tooltips
        included."""
        result = _run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)], env=self.x_env,
                      check_status=False)
        return [Window(self, int(line)) for line in result.stdout.split()]

    def screenshot(self, name, crop=None):
        """Saves the screen (or the crop (left, top, width, height) of it) as
        <tmp>/<name>.png and gives it as an Image."""
        path = os.path.join(self.tmp, name + ".png")
        args = ["import", "-display", self.display, "-window", "root"]
        if crop:
            left, top, width, height = crop
            args += ["-crop", f"{width}x{height}+{left}+{top}", "+repage"]
        _run(args + [path], timeout=30)
        self.last_screenshot = path
        return Image(path)

    def keep(self, path, as_name=None):
        """Copies a file into the artifacts folder."""
        if self.artifacts and os.path.exists(path):
            os.makedirs(self.artifacts, exist_ok=True)
            shutil.copy(path, os.path.join(self.artifacts, as_name or os.path.basename(path)))

    def keep_failure_evidence(self):
        if not self.artifacts:
            return
        with contextlib.suppress(Exception):
            self.screenshot(f"{self.name}-failure")
            self.keep(self.last_screenshot)
        for run in range(1, self.runs + 1):
            for stream in ("stderr", "stdout"):
                log = f"app-{run}.{stream}"
                self.keep(os.path.join(self.tmp, log), f"{self.name}-{log}")

    def _collect_sanitizer_reports(self):
        """A sanitized build (build-asan) writes a fault, or a leak found at
        exit, to stderr; a test that checks only some of the program's output,
        or leaves it to be stopped here, would miss it."""
        for log in sorted(f for f in os.listdir(self.tmp) if f.startswith("app-") and f.endswith(".stderr")):
            with open(os.path.join(self.tmp, log), errors="replace") as f:
                text = f.read()
            at = min((i for i in map(text.find, ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"))
                      if i >= 0), default=-1)
            if at >= 0:
                self.sanitizer_reports.append(f"{log} holds a sanitizer report:\n{text[at:][:6000]}")

    def close(self):
        self._stack.close()


def _stop(process, group=False, timeout=5):
    """Ends a process we started (and its group): politely, then by force."""
    sandbox.stop(process, group, _capped(timeout))


# --- Running ----------------------------------------------------------------------

_cases = []


def case(hosts=(), window_manager=False):
    """Marks a test function; it gets a fresh Session."""
    def mark(function):
        _cases.append((function, dict(hosts=hosts, window_manager=window_manager)))
        return function
    return mark


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", default=os.environ.get("TESMORA_BUNDLE"),
                        help="the built Tesmora.app (or $TESMORA_BUNDLE)")
    parser.add_argument("--artifacts", default=os.environ.get("TESMORA_E2E_ARTIFACTS"),
                        help="where failed tests leave screenshots and logs")
    parser.add_argument("--keep", action="store_true", help="keep the screenshots of passing tests too")
    parser.add_argument("--budget", type=float, default=DEFAULT_BUDGET,
                        help="seconds the whole script may wait, within its CTest timeout (default %(default)g)")
    parser.add_argument("cases", nargs="*", help="only these test functions")
    options = parser.parse_args()
    unknown = set(options.cases) - {function.__name__ for function, _ in _cases}
    if unknown:
        sys.exit(f"no test functions {sorted(unknown)} here; there are {[f.__name__ for f, _ in _cases]}")
    if not options.bundle or not os.path.isdir(options.bundle):
        sys.exit(f"no bundle at {options.bundle!r}: pass --bundle or set TESMORA_BUNDLE")
    options.bundle = os.path.abspath(options.bundle)
    if options.artifacts:
        options.artifacts = os.path.abspath(options.artifacts)

    # The source tree too: the scripts and the sanitizers' suppression file
    # are read from it inside; and the test libraries.
    source_tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    libraries = {os.path.dirname(os.environ[v]) for v in (NESTED_LOOP_MODULE, FAILING_LAUNCH) if os.environ.get(v)}
    sandbox.enter(keep=[options.bundle, options.artifacts, source_tree, *sorted(libraries)],
                  env={_DEADLINE: repr(time.monotonic() + options.budget)})

    def terminate(signum, frame):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # once is enough
        raise Terminated()

    signal.signal(signal.SIGTERM, terminate)
    failures = 0
    for function, settings in _cases:
        name = function.__name__
        if options.cases and name not in options.cases:
            continue
        started = time.monotonic()
        session = None
        try:
            session = Session(options.bundle, options.artifacts, name, **settings)
            function(session)
            if options.keep and getattr(session, "last_screenshot", None):
                session.keep(session.last_screenshot)
            session.close()
            check(not session.sanitizer_reports, "\n".join(session.sanitizer_reports))
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except Terminated:
            print(f"TERMINATED {name} ({time.monotonic() - started:.1f} s): SIGTERM; cleaning up", flush=True)
            failures = -1
            break
        except Exception:
            failures += 1
            print(f"FAIL {name} ({time.monotonic() - started:.1f} s)", flush=True)
            traceback.print_exc(file=sys.stdout)
            if session:
                session.keep_failure_evidence()
                if getattr(session, "stderr_path", None) and os.path.exists(session.stderr_path):
                    print("--- the program's stderr ---\n" + session.stderr()[-4000:], flush=True)
        finally:
            if session:
                session.close()
    sys.exit(128 + signal.SIGTERM if failures < 0 else 1 if failures else 0)


# --- Several runs side by side ------------------------------------------------------
#
# A test that tries many inputs starts one run of the program per input, all at
# once, in one session: each run has its own copy of the program, environment
# and output, and is stopped with the session. Their output files are named as
# start_app names them, so that a failed test keeps them too.


class Run:
    """One run of the program started by start_run."""

    def __init__(self, session, label, process, stderr_path):
        self.session, self.label, self.process, self.stderr_path = session, label, process, stderr_path

    def stderr(self):
        """What the program wrote to stderr (without the label line)."""
        with open(self.stderr_path, errors="replace") as f:
            return f.read().split("\n", 1)[-1]

    def find_window(self, timeout=30):
        """The run's visible top-level window (by process id); fails at once
        when the program ends first."""
        def search():
            if self.process.poll() is not None:
                raise TestFailure(f"{self.label}: the program ended ({self.process.returncode}) before its window "
                                  f"showed; stderr:\n{self.stderr()[-2000:]}")
            result = _run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                          env=self.session.x_env, check_status=False)
            ids = [int(line) for line in result.stdout.split()]
            return ids[0] if ids else None

        return Window(self.session, wait_until(search, timeout, f"the program's window ({self.label})"))

    def wait_exit(self, timeout=20):
        return _wait_for_exit(self.process, timeout, f"{self.label}: the program")


def start_run(session, executable, label, env=None, args=(), prefix=()):
    """Starts the program at executable (any copy of it, in a bundle or not)
    with the session's environment updated by env, beside any other run.
    prefix: a command the program is started through (it must exec it)."""
    session.runs += 1
    stderr_path = os.path.join(session.tmp, f"app-{session.runs}.stderr")
    stderr = session._log(os.path.basename(stderr_path))
    # The first line names the run, so that a kept log tells which it was.
    stderr.write(f"[{label}]\n")
    stderr.flush()
    process = subprocess.Popen([*prefix, executable, *args], env=dict(session.app_env, **(env or {})),
                               stdout=session._log(f"app-{session.runs}.stdout"), stderr=stderr,
                               cwd=session.tmp, start_new_session=True)
    session._stack.callback(_stop, process, group=True)
    return Run(session, label, process, stderr_path)


def copy_bundle(session, name, folder=None):
    """Copies the bundle to folder (the session's own by default) as name;
    gives the copy's executable."""
    target = os.path.join(folder or session.tmp, name)
    shutil.copytree(session.bundle, target, symlinks=True)
    return os.path.join(target, "Contents", "MacOS", "tesmora")


def mount_read_only(session, path):
    """Makes path read-only, for root too, until the session ends (a bind
    mount in the test's own mount namespace)."""
    _run(["mount", "--bind", path, path])
    session._stack.callback(_run, ["umount", path], check_status=False)
    _run(["mount", "-o", "remount,bind,ro", path])


def mount_tmpfs(session, path, size):
    """Mounts a tmpfs of size (e.g. "16k") on path until the session ends."""
    _run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", path])
    session._stack.callback(_run, ["umount", path], check_status=False)


def root_of_its_own(session):
    """A folder to chroot into, in the test's own /tmp: the machine's
    top-level folders are bound into it read-only, the test's own /tmp,
    /proc, /dev and hosts file as they are. What is put at its top stays in
    the test's /tmp; the binds go when the session ends."""
    root = os.path.join(session.tmp, "root")
    os.mkdir(root)
    _run(["mount", "-t", "tmpfs", "-o", "size=64m,mode=0755", "tmpfs", root])
    # Once the programs in it have been stopped (their stops come later on
    # the session's stack, so they run first), and before the session's
    # folder is removed, everything under root goes at once.
    session._stack.callback(_run, ["umount", "--recursive", "--lazy", root], check_status=False)
    for name in os.listdir("/"):
        source, target = "/" + name, os.path.join(root, name)
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
        elif os.path.isdir(source):
            os.mkdir(target)
            _run(["mount", "--rbind" if name == "dev" else "--bind", source, target])
            if name not in ("dev", "proc", "tmp"):
                _run(["mount", "-o", "remount,bind,ro", target])
    _run(["mount", "--bind", "/etc/hosts", os.path.join(root, "etc", "hosts")])
    return root


import ctypes  # noqa: E402 (kept with the one helper that needs it)
import ctypes.util  # noqa: E402


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def request_close(session, window_id):
    """Asks a window to close as a window manager's close button does (a
    WM_DELETE_WINDOW message), also in a session without a window manager."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(session.display.encode())
    check(display, f"cannot open the display {session.display}")
    try:
        event = _XEvent()
        message = event.xclient
        message.type = 33  # ClientMessage
        message.window = window_id
        message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
        message.format = 32
        message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        check(x11.XSendEvent(display, window_id, False, 0, ctypes.byref(event)), "XSendEvent failed")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
