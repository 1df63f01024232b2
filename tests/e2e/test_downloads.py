"""Downloads: they go into the Downloads folder under a free plain name,
never replace or delete a file, leave nothing when they fail or the program
quits (what a killed one left goes with the next), are reported on stderr, and
leave the page where it was."""

import contextlib
import os
import signal
import socket
import threading
import time

import harness
from harness import check

SITE = "site.test"
PAGE_COLOUR = (0x2e, 0x8b, 0x57)
PAGE_POINT = (500, 300)
# A server of its own for a transfer cut short (the harness's finishes every
# answer it starts).
CUT_PORT = 8081


# The centre of the page's input, in the window (below the 35-pixel toolbar).
INPUT_CENTRE = (150, 35 + 150)


def page(trigger, input_type=None):
    """A page of one colour that asks for /beacon again and again as long as
    it is alive, and runs trigger (a script) once it has loaded; with an input
    of input_type as a 100x100 white box at (100, 100), when given."""
    box = (f"<input type={input_type} style='position:absolute; left:100px; top:100px; width:100px; "
           "height:100px; background:#fff; border:0'>") if input_type else ""
    return (f"<!DOCTYPE html><html><body style='margin:0; background:rgb{PAGE_COLOUR}'>{box}<script>"
            "let beacons = 0; setInterval(() => fetch('/beacon?' + ++beacons), 200);"
            f"addEventListener('load', () => setTimeout(() => {{ {trigger} }}, 100));"
            "</script></body></html>")


NAVIGATE = "location.href = '/file';"
CLICK_DOWNLOAD_LINK = ("const a = document.createElement('a'); a.href = '/file'; a.download = '';"
                       "document.body.append(a); a.click();")


def attachment(body, filename):
    return harness.Response(body, content_type="application/octet-stream",
                            headers={"Content-Disposition": f'attachment; filename="{filename}"'})


def configure_download_folder(session, value):
    """Writes the XDG user-dirs file naming value ("$HOME/..." or a path) as the
    download folder, as xdg-user-dirs does."""
    with open(os.path.join(session.config_home, "user-dirs.dirs"), "w") as f:
        f.write(f'XDG_DOWNLOAD_DIR="{value}"\n')


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def download_lines(session):
    return [line for line in session.stderr().splitlines() if line.startswith("tesmora: download of ")]


def beacons(session):
    return len([r for r in session.server.requests_for(SITE) if r.path.startswith("/beacon")])


def start(session, trigger, input_type=None, env=None):
    session.serve(SITE, "/", page(trigger, input_type))
    session.start_app(SITE, env=env)
    window = session.find_window()
    window.wait_for_screenshot("page", lambda image: image.pixel(PAGE_POINT[0], PAGE_POINT[1] + 35) == PAGE_COLOUR,
                               "the page to show", timeout=15)
    return window


def wait_for_report(session, url):
    """The one report line of the download of url."""
    lines = harness.wait_until(lambda: [line for line in download_lines(session) if f" {url} " in line], 20,
                               f"the program to report the download of {url} on stderr")
    check(len(lines) == 1, f"the download of {url} was reported {len(lines)} times: {lines}")
    return lines[0]


def check_page_stayed(session, window):
    """The page that began the download is still the one shown and alive: its
    script still runs, and the viewer still draws it."""
    seen = beacons(session)
    harness.wait_until(lambda: beacons(session) > seen + 1, 10,
                       "the page to go on running after the download (it stopped asking for its beacon)")
    shot = window.screenshot("after-download")
    check(shot.pixel(PAGE_POINT[0], PAGE_POINT[1] + 35) == PAGE_COLOUR,
          f"the viewer no longer shows the page: {shot.pixel(PAGE_POINT[0], PAGE_POINT[1] + 35)}")
    check(session.server.requests_for(SITE, "/")[1:] == [], "the page was loaded again")


def files_under(folder, skip=()):
    """Every file under folder, by path relative to it, with its bytes."""
    found = {}
    for root, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if os.path.join(root, d) not in skip]
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = read(path) if os.path.isfile(path) else None
    return found


# Each: the test's name, what the user has (the user-dirs value or None,
# files by path in home), how the page asks, the name the server suggests,
# where the download must land (in home).
SAVE_CASES = [
    # The engine's own fallback was home itself, where it deleted the file of
    # that name.
    ("saves_beside_a_file_in_home_when_no_folder_is_configured",
     None, {"notes.txt": b"old notes\n"}, NAVIGATE, "notes.txt", "Downloads/notes.txt"),
    # xdg-user-dirs' value for a folder the user turned off.
    ("saves_beside_a_file_in_home_when_home_is_configured",
     "$HOME/", {"notes.txt": b"old notes\n"}, NAVIGATE, "notes.txt", "Downloads/notes.txt"),
    ("saves_under_a_free_name_in_the_configured_folder",
     "$HOME/Fetched", {"Fetched/report.pdf": b"%PDF old\n"}, CLICK_DOWNLOAD_LINK, "report.pdf",
     "Fetched/report (1).pdf"),
    ("saves_a_climbing_name_as_a_plain_one",
     None, {".bashrc": b"# mine\n"}, NAVIGATE, "../../.bashrc", "Downloads/bashrc"),
    # The engine reduces this name to nothing.
    ("saves_a_name_of_nothing_as_download",
     None, {}, CLICK_DOWNLOAD_LINK, "..", "Downloads/download"),
]


def saves_without_replacing(session, name, user_dirs, existing, trigger, suggested, expected):
    if user_dirs:
        configure_download_folder(session, user_dirs)
    for path, data in existing.items():
        write(os.path.join(session.home, path), data)
    # The program's own folders aside, nothing in home may change but the new
    # file, and nothing may appear beside home.
    own_folders = {session.config_home, session.data_home, session.cache_home}
    before = files_under(session.home, skip=own_folders)
    beside_home = set(os.listdir(session.tmp))
    body = f"the download of {name}\n".encode()
    session.serve(SITE, "/file", attachment(body, suggested))
    window = start(session, trigger)

    line = wait_for_report(session, f"http://{SITE}/file")
    target = os.path.join(session.home, expected)
    check(line == f"tesmora: download of http://{SITE}/file saved as {target}", f"the report was {line!r}")
    check(os.path.isfile(target) and read(target) == body, f"{target} does not hold the download")

    after = files_under(session.home, skip=own_folders)
    changed = {path for path in set(before) | set(after) if before.get(path) != after.get(path)}
    check(changed == {expected}, f"besides the download, these changed in home: {sorted(changed - {expected})}")
    new_beside = {entry for entry in set(os.listdir(session.tmp)) - beside_home
                  if not entry.startswith("app-") and not entry.endswith(".png") and entry != SITE + ".app"}
    check(not new_beside, f"the download made {sorted(new_beside)} beside home")
    check_page_stayed(session, window)


def case_per_row(rows, body):
    """One case per row, named by the row's first field."""
    for row in rows:
        def test(session, row=row):
            body(session, *row)

        test.__name__ = row[0]
        harness.case(hosts=[SITE])(test)


case_per_row(SAVE_CASES, saves_without_replacing)


class CutShortServer:
    """Answers one download with half of what it announces, then, once told,
    closes the connection."""

    def __init__(self):
        self.cut = threading.Event()
        self._socket = socket.create_server(("127.0.0.1", CUT_PORT))
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        with contextlib.suppress(OSError), self._socket.accept()[0] as connection:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                request += chunk
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               b"Content-Disposition: attachment; filename=\"cut.bin\"\r\n"
                               b"Content-Length: 200000\r\n\r\n" + b"x" * 100000)
            self.cut.wait(30)

    def close(self):
        self.cut.set()
        self._socket.close()


@harness.case(hosts=[SITE])
def leaves_nothing_of_a_transfer_cut_short(session):
    server = CutShortServer()
    try:
        cut_short(session, server, f"http://127.0.0.1:{CUT_PORT}/cut.bin")
    finally:
        server.close()


def wait_for_first_half(session):
    downloads = os.path.join(session.home, "Downloads")

    def written():
        return sum(os.path.getsize(os.path.join(root, name)) for root, _, names in os.walk(downloads)
                   for name in names)
    harness.wait_until(lambda: written() >= 100000, 20, "the first half of the download to be written")
    return downloads


def cut_short(session, server, url):
    window = start(session, f"location.href = '{url}';")
    # The first half is being written before the server stops.
    downloads = wait_for_first_half(session)
    server.cut.set()

    line = wait_for_report(session, url)
    check(line.startswith(f"tesmora: download of {url} failed: "), f"the cut transfer was reported as {line!r}")
    check(os.listdir(downloads) == [], f"the cut transfer left {os.listdir(downloads)} in the Downloads folder")
    check(not os.path.exists(os.path.join(session.home, "cut.bin")), "the cut transfer left cut.bin in home")
    check_page_stayed(session, window)


def close_button(session, window):
    harness.request_close(session, window.id)


def one_signal(signum):
    return lambda session, window: session.app.send_signal(signum)


def signal_stream(signum):
    """Sends signum about once a millisecond, from a thread of its own, until
    the program has ended and been waited for."""
    def send(session, window):
        pidfd = os.pidfd_open(session.app.pid)

        def stream():
            try:
                while True:
                    signal.pidfd_send_signal(pidfd, signum)
                    time.sleep(0.001)
            except ProcessLookupError:
                pass
            finally:
                os.close(pidfd)
        threading.Thread(target=stream, daemon=True).start()
    return send


# Each: the test's name; what holds the program when it is told to quit: a
# chooser (the type of the page's input that opens it), a nested loop that
# nothing ends (the program leaves without waiting for it), or nothing; how it
# is told, as the window manager's close button or signals do.
QUIT_CASES = [
    ("leaves_nothing_of_a_download_running_when_the_window_closes", None, close_button),
    ("leaves_nothing_of_a_download_running_at_sigterm", None, one_signal(signal.SIGTERM)),
    ("leaves_nothing_of_a_download_running_when_the_window_closes_over_a_colour_chooser", "color", close_button),
    ("leaves_nothing_of_a_download_running_at_sigterm_over_a_file_chooser", "file", one_signal(signal.SIGTERM)),
    ("leaves_nothing_of_a_download_running_at_a_stream_of_sigterm", None, signal_stream(signal.SIGTERM)),
    ("leaves_nothing_of_a_download_running_at_a_stream_of_sigint", None, signal_stream(signal.SIGINT)),
    ("leaves_nothing_of_a_download_running_at_sigterm_inside_a_nested_loop", "loop", one_signal(signal.SIGTERM)),
]


def quits_during_a_download(session, name, holder, ask_to_quit):
    server = CutShortServer()
    url = f"http://127.0.0.1:{CUT_PORT}/cut.bin"
    env, chooser = None, holder if holder in ("color", "file") else None
    if chooser == "file":
        # The file chooser's icons and styles take GLib past 2048 quarks, and
        # GLib then drops its first quark table on purpose: the sanitized build
        # would report that as a leak, so it looks for none in that run.
        env = {"ASAN_OPTIONS": "detect_leaks=0"}
    elif holder == "loop":
        env = harness.nested_loop_env("loop")
    try:
        window = start(session, f"location.href = '{url}';", chooser, env)
        downloads = wait_for_first_half(session)
        if chooser:
            window.click(*INPUT_CENTRE)
            harness.wait_until(lambda: len(session.visible_windows()) > 1, 10, f"the {chooser} chooser")
        elif holder == "loop":
            session.run_nested_loop()
        ask_to_quit(session, window)
        status = session.wait_exit(timeout=10)
    finally:
        server.close()
    check(status == 0, f"the program ended with status {status}; stderr:\n{session.stderr()[-2000:]}")
    session.check_geometry_written(SITE, name)
    lines = [line for line in download_lines(session) if f" {url} " in line]
    check(len(lines) == 1 and lines[0].startswith(f"tesmora: download of {url} failed: "),
          f"the download cut short by quitting was reported as {lines}")
    check(os.listdir(downloads) == [], f"quitting left {os.listdir(downloads)} in the Downloads folder")


case_per_row(QUIT_CASES, quits_during_a_download)


@harness.case(hosts=[SITE])
def removes_what_a_killed_download_left(session):
    """A program killed while downloading leaves its private folder; the next
    download removes it, and nothing of the user's that only looks alike."""
    downloads = os.path.join(session.home, "Downloads")
    write(os.path.join(downloads, ".tesmora-download-abcdef", "download"), b"half of a download")
    kept = {os.path.join(name, "download"): b"the user's\n"
            for name in (".tesmora-download-notes", "x.tesmora-download-abcdef", ".tesmora-download-abcdefg")}
    for path, data in kept.items():
        write(os.path.join(downloads, path), data)
    session.serve(SITE, "/file", attachment(b"the download\n", "notes.txt"))
    start(session, NAVIGATE)

    line = wait_for_report(session, f"http://{SITE}/file")
    check(line.endswith(" saved as " + os.path.join(downloads, "notes.txt")), f"the report was {line!r}")
    found = files_under(downloads)
    check(found == dict(kept, **{"notes.txt": b"the download\n"}),
          f"the Downloads folder holds {sorted(found)}, not the user's files and the download alone")
    check(not os.path.exists(os.path.join(downloads, ".tesmora-download-abcdef")),
          "the killed download's folder is still there")


@harness.case(hosts=[SITE])
def fails_when_the_downloads_folder_cannot_be_made(session):
    blocker = os.path.join(session.home, "Downloads")
    write(blocker, b"a file, not a folder\n")
    session.serve(SITE, "/file", attachment("the download", "notes.txt"))
    window = start(session, NAVIGATE)

    line = wait_for_report(session, f"http://{SITE}/file")
    check(line.startswith(f"tesmora: download of http://{SITE}/file failed: cannot write in {blocker}: "),
          f"the report was {line!r}")
    check(read(blocker) == b"a file, not a folder\n", "the file in the Downloads folder's place changed")
    check(not os.path.exists(os.path.join(session.home, "notes.txt")), "the download went into home")
    check_page_stayed(session, window)


if __name__ == "__main__":
    harness.main()
