"""The harness itself: a script that is killed part-way leaves no process
and no file behind, one sent SIGTERM cleans up and fails, and without root
or namespaces a script is skipped with the reason.

Each case runs another harness script (window_held_open.py) from this one's
namespaces: its own are nested inside them, so this script's /proc and /tmp
show everything it starts and writes."""

import os
import shutil
import signal
import subprocess
import sys
import threading

import harness
from harness import check

HERE = os.path.dirname(os.path.abspath(__file__))
HELD_OPEN = os.path.join(HERE, "window_held_open.py")
# What a script with the program's window showing runs, by process name.
EXPECTED = {"Xvfb", "tesmora", "WebKitWebProces", "WebKitNetworkPr"}


def processes():
    """{pid: (parent pid, name)} of every process of this namespace."""
    table = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name, fields = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z":
            table[int(pid)] = (int(fields[1]), name)
    return table


def descendants(root):
    """{pid: name} of the processes below root."""
    table = processes()
    found, todo = {}, [root]
    while todo:
        parent = todo.pop()
        for pid, (ppid, name) in table.items():
            if ppid == parent and pid not in found:
                found[pid] = name
                todo.append(pid)
    return found


class Script:
    """A harness script started in the background, its output collected."""

    def __init__(self, session, path, bundle=None, prefix=(), env=None):
        self.lines = []
        self.process = subprocess.Popen(
            [*prefix, sys.executable, path, "--bundle", bundle or session.bundle, "--budget", "60"],
            env=dict(harness.script_environment(), **(env or {})), stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True)
        session._stack.callback(harness._stop, self.process)
        self._reader = threading.Thread(target=lambda: self.lines.extend(self.process.stdout), daemon=True)
        self._reader.start()

    def output(self):
        return "".join(self.lines)

    def wait(self, timeout, what):
        """The script's exit status, once its output is all read."""
        status = harness._wait_for_exit(self.process, timeout, what)
        self._reader.join(timeout=5)
        return status


def stop_part_way(session, signum):
    """Starts the script, sends signum to its process once the program's
    window shows, and checks that everything it started has ended and its
    files have gone; gives its exit status and output."""
    tmp_before = set(os.listdir("/tmp"))
    script = Script(session, HELD_OPEN)
    harness.wait_until(lambda: "window shown" in script.output() or script.process.poll() is not None, 60,
                       "the script to show the program's window")
    check("window shown" in script.output(), f"the script ended first:\n{script.output()}")
    started = harness.wait_until(lambda: (lambda d: d if EXPECTED <= set(d.values()) else None)(
        descendants(script.process.pid)), 10, lambda: f"{EXPECTED} among the script's processes "
                                                       f"(they are {sorted(descendants(script.process.pid).values())})")
    tmp_during = set(os.listdir("/tmp"))

    script.process.send_signal(signum)
    status = script.wait(30, "the script")

    def alive():
        now = processes()
        return {pid: name for pid, name in started.items() if pid in now and now[pid][1] == name}

    harness.wait_until(lambda: not alive(), 10, lambda: f"the script's processes to end; left: {alive()}")
    left = set(os.listdir("/tmp")) - tmp_before
    check(not left, f"the script left {sorted(left)} in /tmp")
    check(tmp_during == tmp_before, f"the script wrote {sorted(tmp_during - tmp_before)} to the /tmp it was given")
    print(f"  ok    {signal.Signals(signum).name}: {len(started)} processes ended "
          f"({', '.join(sorted(set(started.values())))})", flush=True)
    return status, script.output()


@harness.case()
def a_killed_script_leaves_nothing(session):
    # CTest's timeout sends SIGKILL to the process it started.
    status, _ = stop_part_way(session, signal.SIGKILL)
    check(status == -signal.SIGKILL, f"the script ended with status {status}")


@harness.case()
def a_terminated_script_cleans_up_and_fails(session):
    status, output = stop_part_way(session, signal.SIGTERM)
    check(status == 128 + signal.SIGTERM, f"the script ended with status {status}, not {128 + signal.SIGTERM}")
    check("TERMINATED holds_the_window_open" in output, f"the script did not report the SIGTERM:\n{output}")


@harness.case()
def skipped_without_root_or_namespaces(session):
    # Copies anyone may read, with an empty folder for a bundle: the skip
    # comes before the bundle is used.
    folder = os.path.join(session.tmp, "scripts")
    os.makedirs(os.path.join(folder, "bundle"))
    for name in ("harness.py", "sandbox.py", "window_held_open.py"):
        shutil.copy(os.path.join(HERE, name), folder)
    os.chmod(session.tmp, 0o755)
    fake = os.path.join(folder, "bin")
    os.mkdir(fake)
    with open(os.path.join(fake, "unshare"), "w") as f:
        f.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
    os.chmod(os.path.join(fake, "unshare"), 0o755)
    cases = [
        ("not root", ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"), {}, "SKIP: needs root"),
        ("namespaces refused", (), {"PATH": f"{fake}:{os.environ['PATH']}"},
         "SKIP: the kernel refuses new namespaces here: unshare: unshare failed: Operation not permitted"),
    ]
    for label, prefix, env, reason in cases:
        script = Script(session, os.path.join(folder, "window_held_open.py"), os.path.join(folder, "bundle"),
                        prefix, env)
        status = script.wait(10, f"the script ({label})")
        output = script.output()
        check(status == 77 and reason in output, f"{label}: status {status}, output:\n{output}")
        print(f"  ok    {label}: {output.strip()!r}", flush=True)


if __name__ == "__main__":
    harness.main()
