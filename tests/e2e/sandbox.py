"""What the end-to-end tests and the benchmark share: private namespaces, an
Xvfb, a fresh home, and a web server on the namespace's loopback.

enter() re-runs the calling script as root in new PID, network and mount
namespaces. The process that was started stays outside as a small
supervisor: killed (SIGKILL, which is what CTest sends at a test's timeout),
it takes the namespaces down with everything in them; sent SIGTERM, SIGINT
or SIGHUP, it passes SIGTERM on so that the script can clean up. Inside, the
script gets its own loopback, its own /proc and its own /tmp (a tmpfs that
goes with the namespace: X's sockets and lock files, and every temporary
folder, never reach the machine's file system).

Without root, or where the kernel refuses the namespaces, enter() exits with
SKIP (77) and says why.
"""

import contextlib
import ctypes
import http.server
import os
import select
import signal
import subprocess
import sys
import threading
import time

SKIP = 77
# Set in the re-run script, inside the namespaces.
MARKER = "TESMORA_SANDBOXED"
_PR_SET_PDEATHSIG = 1


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def inside():
    return os.environ.get(MARKER) == "1"


def _unshare_command(pid):
    # --kill-child: the namespace's first process dies with unshare, and with
    # it every process of the PID namespace.
    return ["unshare", "--net", "--mount", *(["--pid", "--fork", "--kill-child", "--mount-proc"] if pid else [])]


def enter(pid=True, private_tmp=True, keep=(), env=None):
    """Re-runs this script (sys.argv) in new namespaces, unless it runs in
    them already; returns inside them, with the loopback up and a private
    /tmp. keep: folders that must stay reachable inside where they lie under
    /tmp (the built bundle, the artifacts folder). env: variables to add for the re-run.
    pid=False keeps the machine's PID namespace and /proc (the benchmark
    looks at other programs' processes); private_tmp=False the machine's
    /tmp."""
    if inside():
        _set_up_inside(pid, private_tmp, keep)
        return
    if os.geteuid() != 0:
        skip("needs root: it runs in its own PID, network and mount namespaces")
    probe = subprocess.run([*_unshare_command(pid), "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip(f"the kernel refuses new namespaces here: {probe.stderr.strip()}")
    sys.exit(_supervise([*_unshare_command(pid), sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]],
                        dict(os.environ, **(env or {}), **{MARKER: "1"})))


def _supervise(command, env):
    """Runs command (unshare) and gives its exit status; it dies with us."""
    parent = os.getpid()
    libc = ctypes.CDLL(None, use_errno=True)

    def die_with_parent():
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent:  # the parent died before prctl
            os._exit(1)

    # A process group of its own, so that a signal can reach the script
    # inside (unshare blocks SIGTERM and SIGINT) and no one else.
    child = subprocess.Popen(command, env=env, preexec_fn=die_with_parent, start_new_session=True)

    def pass_on(signum, frame):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(child.pid, signal.SIGTERM)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, pass_on)
    status = child.wait()
    return status if status >= 0 else 128 - status


_XKB_OUTPUT = "/var/lib/xkb"


def _set_up_inside(pid, private_tmp, keep):
    if pid and os.getpid() == 1:
        _become_init()
    if private_tmp:
        _private_tmp(keep)
        # With its own /tmp every script's first X server is display 0, and
        # Xvfb compiles its keymap to /var/lib/xkb/server-<display>.xkm: side
        # by side, the scripts would write one file at once.
        if os.path.isdir(_XKB_OUTPUT):
            _run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", _XKB_OUTPUT])
    _run(["ip", "link", "set", "lo", "up"])
    # Name lookups use AI_ADDRCONFIG, which counts no address but 127.0.0.1
    # on a bare loopback: the web engine would then find no host at all.
    _run(["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"])


def _become_init():
    """Forks: the child goes on with the script; this process stays the
    namespace's init, which reaps the orphans of the namespace and ends with
    the child's status (taking the namespace's other processes with it)."""
    child = os.fork()
    if child == 0:
        return

    def pass_on(signum, frame):
        with contextlib.suppress(ProcessLookupError):
            os.kill(child, signal.SIGTERM)

    # Init gets only the signals it has a handler for.
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, pass_on)
    while True:
        reaped, status = os.wait()
        if reaped == child:
            os._exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


def _private_tmp(keep):
    """Mounts a tmpfs on /tmp; the folders of keep that lie under the
    machine's /tmp (made when missing) are bound into it at the same place."""
    under_tmp = [path for path in map(os.path.realpath, filter(None, keep)) if path.startswith("/tmp/")]
    # A folder inside another kept one comes with it.
    under_tmp = sorted({path for path in under_tmp
                        if not any(path != other and path.startswith(other + "/") for other in under_tmp)})
    for path in under_tmp:
        os.makedirs(path, exist_ok=True)
    old_tmp = os.open("/tmp", os.O_PATH | os.O_DIRECTORY)
    try:
        _run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp"])
        for path in under_tmp:
            os.makedirs(path)
            # Through the descriptor of the hidden /tmp, which mount must not
            # resolve to a path of its own.
            _run(["mount", "--no-canonicalize", "--bind", f"/proc/self/fd/{old_tmp}{path[len('/tmp'):]}", path],
                 pass_fds=(old_tmp,))
    finally:
        os.close(old_tmp)
    os.environ["TMPDIR"] = "/tmp"


def _run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=10, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")


# --- Processes ---------------------------------------------------------------------


def stop(process, group=False, timeout=5):
    """Ends a process we started (and its group): politely, then by force."""
    if process.poll() is not None and not group:
        return

    def send(sig):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            if group:
                os.killpg(process.pid, sig)
            else:
                process.send_signal(sig)

    send(signal.SIGTERM)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout)
    send(signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout)


def poll(predicate, timeout, interval=0.1):
    """Calls predicate until it gives a true value (returned) or timeout
    seconds have passed (None)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


# --- X server -------------------------------------------------------------------------


def start_xvfb(log=subprocess.DEVNULL, timeout=20):
    """Starts an Xvfb of 1280x1024; gives the process and its display (":N")
    once it answers. The caller stops it (also when this fails)."""
    read_end, write_end = os.pipe()
    # -displayfd: Xvfb picks a free display number and writes it when ready.
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    try:
        return xvfb, _display_of(read_end, timeout)
    except BaseException:
        stop(xvfb)
        raise


def _display_of(read_end, timeout):
    number = b""
    deadline = time.monotonic() + timeout
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if not select.select([pipe], [], [], 0.2)[0]:
                continue
            chunk = pipe.read(16)
            if not chunk:
                break  # Xvfb ended
            number += chunk
    if not number.strip().isdigit():
        raise RuntimeError(f"Xvfb gave no display number ({number!r})")
    display = f":{number.decode().strip()}"
    env = dict(os.environ, DISPLAY=display)
    if not poll(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0,
                max(deadline - time.monotonic(), 1)):
        raise RuntimeError(f"the X server {display} does not answer")
    return display


# --- A fresh home ------------------------------------------------------------------------


def fresh_environment(folder, display):
    """The environment for a program on display with a home of its own under
    folder (home, XDG config, data, cache, state and runtime folders), and
    nothing of the caller's session (D-Bus, Wayland, BROWSER)."""
    def make(*parts, mode=0o755):
        path = os.path.join(folder, *parts)
        os.makedirs(path, mode=mode, exist_ok=True)
        return path

    env = dict(os.environ, DISPLAY=display, HOME=make("home"),
               XDG_CONFIG_HOME=make("home", ".config"), XDG_DATA_HOME=make("home", ".local", "share"),
               XDG_CACHE_HOME=make("home", ".cache"), XDG_STATE_HOME=make("home", ".local", "state"),
               XDG_RUNTIME_DIR=make("runtime", mode=0o700),
               # Without its schemas GLib aborts the web engine's processes.
               GSETTINGS_SCHEMA_DIR="/usr/share/glib-2.0/schemas", NO_AT_BRIDGE="1")
    for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "BROWSER", MARKER):
        env.pop(name, None)
    return env


# --- Web server ---------------------------------------------------------------------------


class HttpServer:
    """HTTP/1.1 on port 80 of the namespace's loopback, one thread per
    connection. answer(method, path, headers) gives (status, headers, body)
    for every request."""

    def __init__(self, answer, address="0.0.0.0", port=80):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def _answer(self):
                status, headers, body = answer(self.command, self.path, self.headers)
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            do_GET = do_POST = do_HEAD = _answer

            def log_message(self, *args):
                pass

        self._httpd = http.server.ThreadingHTTPServer((address, port), Handler)
        self._httpd.daemon_threads = True
        threading.Thread(target=self._httpd.serve_forever, daemon=True).start()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
