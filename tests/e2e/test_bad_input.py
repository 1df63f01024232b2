"""Bad input, end to end: the real program in a real X server, on real files,
given what a user's disk, a bundle's name or a web page may hold.

For every input the program either works (its window maps, on the screen, and
shows its page) or stops with a clear message (a non-zero status and a readable line on
stderr), within bounded waits; no geometry file is ever left empty or corrupt
(after a close each of the four holds an optional "-" and digits, or is as it
was where it could not be written); and nothing but http, https and mailto
addresses reaches the default browser.

The inputs of one table run side by side, one run of the program each, with
its own preferences, data and cache folders.

Exceptions: one thrown by an event handler before the event loop runs is
provoked here for real (a program file at the root of the file system: the
site name rule finds no bundle name). One thrown inside a GTK callback while
the loop runs cannot be provoked in the real build, which has no handler that
throws on any input a test can give; tests/unit/StartupTest.cpp covers that
path on the headless backend.
"""

import dataclasses
import errno
import html
import json
import os
import re
import shutil
import stat
import subprocess

import harness
from harness import check

SUFFIXES = ("-top.txt", "-left.txt", "-height.txt", "-width.txt")
# What a written geometry file holds: one Int32 in decimal, nothing else.
WRITTEN = re.compile(rb"-?[0-9]+")
PAGE_COLOUR = (0x2e, 0x8b, 0x57)
PAGE = ("<!DOCTYPE html><html><body style='margin:0; background:#2e8b57'>"
        "<p>bad input</p></body></html>")
# top, left, height, width of a window well inside the screen.
ON_SCREEN = (b"100", b"120", b"400", b"500")
# Root passes every permission check through these two capabilities; a run
# without them is held to a file's mode bits like any other user.
WITHOUT_PERMISSION_OVERRIDE = ("setpriv", "--inh-caps=-dac_override,-dac_read_search",
                               "--bounding-set=-dac_override,-dac_read_search", "--")


@dataclasses.dataclass
class Case:
    """One input and what must follow from it."""
    label: str
    bundle: str = "site.test"   # the bundle's name without ".app"
    host: str | None = None     # the page that must be asked for (host, path); None: no page can be
    path: str = "/"
    files: str | None = None    # how the geometry files begin ("<site>"); None: the bundle's name
    title: str | None = None    # the window's title, where it is checked
    prepare: object = None      # (session, case): makes the input, before the start
    during: object = None       # (session, case, window): while the window shows
    executable: object = None   # (session, case) -> the program to start; default: a copy of the bundle
    prefix: tuple = ()          # a command the program is started through
    kept: tuple = ()            # geometry files that cannot be written and must stay as they were
    says: tuple = ()            # what stderr must tell by the end
    prefs_under: str = "prefs"  # the preferences folder, under the case's own folder
    placed: tuple | None = None  # (left, top) the window must be restored at, on the screen or not

    # Set when the table runs.
    folder: str = ""            # a folder of the case's own
    prefs: str = ""             # its preferences folder, as XDG_CONFIG_HOME names it
    before: dict = None
    skip: str = ""              # set by prepare where the input cannot be made here: why

    def geometry_path(self, suffix):
        return os.path.join(self.prefs, (self.files if self.files is not None else self.bundle) + suffix)


def geometry_state(case):
    """Each geometry file's state: its bytes, "folder", "fifo", or None when
    absent."""
    state = {}
    for suffix in SUFFIXES:
        path = case.geometry_path(suffix)
        try:
            mode = os.lstat(path).st_mode
            if stat.S_ISDIR(mode):
                state[suffix] = "folder"
            elif stat.S_ISFIFO(mode):
                state[suffix] = "fifo"
            else:
                with open(path, "rb") as f:
                    state[suffix] = f.read()
        except OSError as e:
            check(e.errno in (errno.ENOENT, errno.ENOTDIR, errno.ENAMETOOLONG), f"cannot read {path}: {e}")
            state[suffix] = None
    return state


def write_geometry(case, values):
    os.makedirs(case.prefs, exist_ok=True)
    for suffix, value in zip(SUFFIXES, values):
        with open(case.geometry_path(suffix), "wb") as f:
            f.write(value)


def check_geometry(case):
    after = geometry_state(case)
    for suffix in SUFFIXES:
        name = os.path.basename(case.geometry_path(suffix))
        if suffix in case.kept:
            check(after[suffix] == case.before[suffix],
                  f"{name} was {case.before[suffix]!r} and is {after[suffix]!r} after the close: it could not be "
                  f"written and must have stayed as it was")
        else:
            check(isinstance(after[suffix], bytes) and WRITTEN.fullmatch(after[suffix]),
                  f"{name} holds {after[suffix]!r} after the close, not a whole number")
    if os.path.isdir(case.prefs):
        leftovers = [n for n in os.listdir(case.prefs) if n.startswith(".tesmora-")]
        check(not leftovers, f"temporary files left in the preferences folder: {leftovers}")


def screen_size(session):
    width, height = session.xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def process_names(run):
    """The names of the run's processes (the program and its web engine's)."""
    return harness.session_processes(run.process.pid)


def where_it_waits(run):
    """Where a running program's main thread waits, as the kernel tells."""
    try:
        with open(f"/proc/{run.process.pid}/wchan") as f:
            return f"; the program is still running, waiting in the kernel's {f.read().strip()}()"
    except OSError:
        return ""


def visible_part(window, session):
    """(left, top, width, height) of the part of the window on the screen, or
    None where none of it is."""
    left, top, width, height = window.geometry()
    screen_width, screen_height = screen_size(session)
    right, bottom = min(left + width, screen_width), min(top + height, screen_height)
    left, top = max(left, 0), max(top, 0)
    return (left, top, right - left, bottom - top) if right > left and bottom > top else None


def wait_for_page(session, case, run, window, part):
    """Waits until the page is asked for and shows in part (left, top, width,
    height) of the screen, the window's own."""
    try:
        session.server.wait_for_request(case.host, case.path, timeout=15)
        session.xdotool("windowraise", str(window.id))
        harness.wait_until(lambda: session.screenshot(f"page-{window.id}", crop=part).share_of(PAGE_COLOUR) > 0.2,
                           15, "the page to show in the window", interval=0.3)
    except harness.TestFailure as e:
        processes = process_names(run)
        gone = "" if "WebKitWebProces" in processes else " (its web process has ended)"
        raise harness.TestFailure(f"{e}: the window is at {window.geometry()} (left, top, width, height) on a "
                                  f"{screen_size(session)} screen, and the run's processes are {processes}"
                                  f"{gone}") from None


def run_table(session, cases):
    """Starts a run for every case at once; once their windows have mapped,
    takes each in turn through its page, what it does meanwhile, the close and
    the checks. Reports every failing case, not only the first."""
    runs = []
    for number, case in enumerate(cases):
        case.folder = os.path.join(session.tmp, "cases", str(number))
        os.makedirs(case.folder)
        env = {"XDG_CONFIG_HOME": os.path.join(case.folder, case.prefs_under),
               "XDG_DATA_HOME": os.path.join(case.folder, "data"),
               "XDG_CACHE_HOME": os.path.join(case.folder, "cache")}
        case.prefs = env["XDG_CONFIG_HOME"]
        if case.prepare:
            case.prepare(session, case)
        if case.skip:
            print(f"  skip  {case.label}: {case.skip}", flush=True)
            continue
        case.before = geometry_state(case)
        if case.host:
            session.serve(case.host, case.path, PAGE)
        executable = (case.executable(session, case) if case.executable
                      else harness.copy_bundle(session, case.bundle + ".app", case.folder))
        runs.append((case, harness.start_run(session, executable, case.label, env=env, prefix=case.prefix)))

    failures = []

    def fail(case, error):
        print(f"  FAIL  {case.label}: {error}", flush=True)
        failures.append(f"{case.label}: {error}")

    # All windows first: one that maps later would cover the one being looked at.
    windows = []
    for case, run in runs:
        try:
            windows.append((case, run, run.find_window(timeout=20)))
        except (harness.TestFailure, subprocess.TimeoutExpired) as e:
            fail(case, f"{e}{where_it_waits(run)}")
    for case, run, window in windows:
        try:
            if case.title is not None:
                check(window.title() == case.title, f"the window is titled {window.title()!r}, not {case.title!r}")
            if case.placed:
                # A saved place is restored as it was, even where no screen
                # shows it any more: the page can only be seen to be asked for.
                check(tuple(window.geometry()[:2]) == case.placed,
                      f"the window is at {window.geometry()}, not restored at {case.placed}")
                session.server.wait_for_request(case.host, case.path, timeout=15)
            else:
                part = visible_part(window, session)
                check(part, f"the window is off the {screen_size(session)} screen, at {window.geometry()} "
                            f"(left, top, width, height)")
                if case.host:
                    wait_for_page(session, case, run, window, part)
            if case.during:
                case.during(session, case, window)
            harness.request_close(session, window.id)
            status = run.wait_exit()
            err = run.stderr()
            check(status == 0, f"the program ended with status {status}; stderr:\n{err[-2000:]}")
            check("The web process" not in err, f"the page's process ended; stderr:\n{err[-2000:]}")
            check_geometry(case)
            for text in case.says:
                check(text in err, f"stderr does not tell {text!r}; it holds:\n{err[-2000:]}")
            print(f"  ok    {case.label}", flush=True)
        except (harness.TestFailure, subprocess.TimeoutExpired) as e:
            fail(case, e)
    check(not failures, f"{len(failures)} of {len(cases)} inputs went wrong:\n" + "\n".join(failures))


def could_not_save(name):
    return f"{name}\" in the preferences folder."


# --- Geometry files and the preferences folder ------------------------------------


def contents(label, content):
    def prepare(session, case):
        write_geometry(case, [content] * 4)
    return Case(f"geometry files holding {label}", bundle=f"{label.replace(' ', '-')}.geometry.test",
                host=f"{label.replace(' ', '-')}.geometry.test", prepare=prepare)


def folder_for_left(session, case):
    write_geometry(case, ON_SCREEN)
    os.remove(case.geometry_path("-left.txt"))
    os.mkdir(case.geometry_path("-left.txt"))


def fifo_for_left(session, case):
    write_geometry(case, ON_SCREEN)
    os.remove(case.geometry_path("-left.txt"))
    os.mkfifo(case.geometry_path("-left.txt"))


def unreadable_left(session, case):
    write_geometry(case, ON_SCREEN)
    os.chmod(case.geometry_path("-left.txt"), 0)
    probe = subprocess.run([*WITHOUT_PERMISSION_OVERRIDE, "cat", case.geometry_path("-left.txt")],
                           capture_output=True, timeout=10)
    if probe.returncode == 0:
        case.skip = "a run without the permission override still reads a file of mode 000 here"


def read_only_prefs(session, case):
    write_geometry(case, ON_SCREEN)
    harness.mount_read_only(session, case.prefs)


def file_for_prefs(session, case):
    with open(case.prefs, "w") as f:
        f.write("a file where the preferences folder belongs\n")


def full_tmpfs_prefs(session, case):
    os.makedirs(case.prefs)
    harness.mount_tmpfs(session, case.prefs, "32k")
    write_geometry(case, ON_SCREEN)
    try:
        with open(os.path.join(case.prefs, "filler"), "wb") as f:
            while True:
                f.write(b"x" * 4096)
                f.flush()
    except OSError as e:
        check(e.errno == errno.ENOSPC, f"filling the tmpfs failed: {e}")


def geometry_cases():
    cases = [contents(label, content) for label, content in [
        ("nothing", b""), ("letters", b"abc"), ("nan", b"nan"), ("line ends", b"\n22\n")]]
    # The smallest Int32 everywhere: the smallest size, at the farthest place
    # up and left that X can put a window, off the screen as saved.
    cases.append(dataclasses.replace(contents("less than Int32", b"-2147483649"), placed=(-32768, -32768)))
    cases.append(Case("a place off the screen", bundle="off-screen.geometry.test", host="off-screen.geometry.test",
                      prepare=lambda session, case: write_geometry(case, (b"5000", b"5000", b"400", b"500")),
                      placed=(5000, 5000)))
    site = "prefs.test"
    cases += [
        Case("a folder in place of the left file", bundle=site, host=site, prepare=folder_for_left,
             kept=("-left.txt",), says=(could_not_save(f"{site}-left.txt"),)),
        # Opening a FIFO for reading waits for a writer, which never comes.
        Case("a FIFO in place of the left file", bundle=site, host=site, prepare=fifo_for_left),
        # Root reads any file whatever its mode: this run goes without the
        # capabilities that let it, so that mode 000 stops it.
        Case("an unreadable left file", bundle=site, host=site, prepare=unreadable_left,
             prefix=WITHOUT_PERMISSION_OVERRIDE),
        Case("no preferences folder yet", bundle=site, host=site, prefs_under="prefs/not/yet"),
        Case("a read-only preferences folder", bundle=site, host=site, prepare=read_only_prefs,
             kept=SUFFIXES, says=tuple(could_not_save(site + s) for s in SUFFIXES)),
        Case("a file in place of the preferences folder", bundle=site, host=site, prepare=file_for_prefs,
             kept=SUFFIXES, says=tuple(could_not_save(site + s) for s in SUFFIXES)),
        Case("the preferences folder made read-only while the program runs", bundle=site, host=site,
             prepare=lambda session, case: write_geometry(case, ON_SCREEN),
             during=lambda session, case, window: harness.mount_read_only(session, case.prefs),
             kept=SUFFIXES, says=tuple(could_not_save(site + s) for s in SUFFIXES)),
        Case("a full preferences file system", bundle=site, host=site, prepare=full_tmpfs_prefs,
             kept=SUFFIXES, says=tuple(f"{site}{s}: No space left on device" for s in SUFFIXES)),
    ]
    return cases


@harness.case(hosts=[c.host for c in geometry_cases()])
def geometry_files_and_preferences_folder(session):
    run_table(session, geometry_cases())


# A session of its own: a window of the size this asks for slows the X server
# down for every other window on it.
@harness.case(hosts=["1e9.geometry.test"])
def geometry_files_asking_for_a_huge_window(session):
    # 1e9 is a valid Int32: the window takes the largest size it allows and,
    # as X keeps positions in 16 bits, the farthest place X can put it.
    case = contents("1e9", b"1e9")
    case.placed = (32767, 32767)
    run_table(session, [case])


@harness.case(hosts=["huge.geometry.test"])
def a_huge_window_on_the_screen(session):
    # The largest window the program allows, on the screen: the page shows and
    # its process lives (it used to crash drawing a view of nearly 32000 px).
    run_table(session, [Case("a window of the largest size", bundle="huge.geometry.test", host="huge.geometry.test",
                             prepare=lambda session, case: write_geometry(case, (b"0", b"0", b"1e9", b"1e9")))])


# --- The bundle's name and the program's place ---------------------------------------

# 251 bytes in labels of at most 63: a host name a resolver takes, and with
# ".app" the longest name a folder may have; the geometry files' names are
# then too long for the file system.
LONG_SITE = ".".join(["a" * 63, "b" * 63, "c" * 63, "d" * 59])
CANNOT_NAME = tuple(f"{LONG_SITE}{suffix}: File name too long" for suffix in SUFFIXES)

BUNDLE_NAME_CASES = [
    Case("an empty bundle name", bundle="", files="", title=""),
    # The web engine asks for a non-ASCII host by its ASCII form.
    Case("a bundle name beyond ASCII", bundle="bücher.example", host="xn--bcher-kva.example",
         title="bücher.example"),
    Case("a bundle name of 255 bytes", bundle=LONG_SITE, host=LONG_SITE, title=LONG_SITE, kept=SUFFIXES,
         says=CANNOT_NAME),
    Case('"..." in the bundle name', bundle="xyz...", host="xyz.short.example", files="xyz.short.example"),
    Case('":" in the bundle name', bundle="site.test:blog", host="site.test", path="/blog", files="site.test:blog",
         title="site.test/blog"),
]


@harness.case(hosts=[c.host for c in BUNDLE_NAME_CASES if c.host])
def bundle_names(session):
    run_table(session, BUNDLE_NAME_CASES)


def loose_copy(folder):
    """The program by itself, outside any bundle, as folder/tesmora."""
    def make(session, case):
        os.makedirs(folder(case), exist_ok=True)
        executable = os.path.join(folder(case), "tesmora")
        shutil.copy(os.path.join(session.bundle, "Contents", "MacOS", "tesmora"), executable)
        return executable
    return make


@harness.case(hosts=["outside.test"])
def program_outside_a_bundle(session):
    # One component: the name rule finds nothing and raises; the program
    # reports the exception, on stderr and in a message box, and stops once
    # the message is dismissed. It is at the root of a file system of its
    # own, which the machine's root never sees.
    root = harness.root_of_its_own(session)
    shutil.copy(os.path.join(session.bundle, "Contents", "MacOS", "tesmora"), os.path.join(root, "tesmora-alone"))
    prefs = os.path.join(session.tmp, "alone-prefs")
    alone = harness.start_run(session, "/tesmora-alone", "the program at the root itself",
                              env={"XDG_CONFIG_HOME": prefs}, prefix=("chroot", root))
    message = harness.wait_until(
        lambda: next((line for line in alone.stderr().splitlines() if "must shut down" in line), None),
        20, "the program at the root to report why it stops")
    check("OutOfBoundsException" in message and message.isprintable(), f"the report is {message!r}")
    harness.request_close(session, alone.find_window(timeout=10).id)
    status = alone.wait_exit()
    check(status == 1, f"the program at the root ended with status {status} after its report")
    written = os.listdir(prefs) if os.path.isdir(prefs) else []
    check(not written, f"the program at the root wrote into its preferences folder: {written}")
    print(f"  ok    the program at the root itself: {message!r}, status 1", flush=True)

    run_table(session, [
        # The site is then the name of the folder two above the program.
        Case("the program outside any bundle", bundle="outside.test", host="outside.test",
             executable=loose_copy(lambda case: os.path.join(case.folder, "outside.test", "bin"))),
        # Two components: the name rule finds an empty name. /tmp is the
        # test's own.
        Case("the program in a folder at the root", files="", title="",
             executable=loose_copy(lambda case: "/tmp")),
    ])


# --- Toolbar pictures ------------------------------------------------------------


def with_pictures(change):
    """A copy of the bundle whose Resources folder change(folder) spoils."""
    def make(session, case):
        executable = harness.copy_bundle(session, case.bundle + ".app", case.folder)
        change(os.path.join(os.path.dirname(os.path.dirname(executable)), "Resources"))
        return executable
    return make


def overwrite_pictures(content):
    def change(resources):
        for name in os.listdir(resources):
            with open(os.path.join(resources, name), "wb") as f:
                f.write(content)
    return change


# The toolbar's home button, in the window's content: pressing it shows the
# pressed picture, releasing it the plain one and loads the home page again.
HOME_BUTTON = (82, 17)


def press_home(session, case, window):
    requests = len(session.server.requests_for(case.host, case.path))
    window.mouse_down(*HOME_BUTTON)
    window.mouse_up(*HOME_BUTTON)
    harness.wait_until(lambda: len(session.server.requests_for(case.host, case.path)) > requests, 10,
                       "the home button to load the home page again")


def picture_case(label, host, change, left):
    # Side by side, so that each window's home button can be pressed.
    return Case(label, bundle=host, host=host, executable=with_pictures(change), during=press_home,
                prepare=lambda session, case: write_geometry(case, (b"40", left, b"300", b"400")))


PICTURE_CASES = [
    picture_case("no Resources folder", "missing.pictures.test", shutil.rmtree, b"0"),
    picture_case("corrupt pictures", "corrupt.pictures.test",
                 overwrite_pictures(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4), b"420"),
    picture_case("empty pictures", "empty.pictures.test", overwrite_pictures(b""), b"840"),
]


@harness.case(hosts=[c.host for c in PICTURE_CASES])
def broken_toolbar_pictures(session):
    run_table(session, PICTURE_CASES)


# --- New windows -----------------------------------------------------------------

NEW_WINDOW_SITE = "site.test"
# What a page may ask to open in a new window, by a link (target=_blank) and
# by window.open.
UNSAFE_ADDRESSES = ["", "file:///etc/passwd", "smb://host/share/x", "javascript:alert(1)", "tesmora-test:foo",
                    "-http://x"]
# Handed on: these show that clicks lead to the default browser at all.
SAFE_ADDRESSES = ["http://other.test/web", "https://other.test/secure", "mailto:someone@other.test"]
# Where the page's own address resolves the relative ones among them.
RESOLVED = {f"http://{NEW_WINDOW_SITE}/", f"http://{NEW_WINDOW_SITE}/-http://x"}
# The program reports these as refused (window.open's at least: the web
# engine itself drops some links before the program hears of them).
REPORTED = ["file:///etc/passwd", "smb://host/share/x", "javascript:alert(1)", "tesmora-test:foo"]
SAFE_FOR_BROWSER = re.compile(r"(https?://[^/?#@:]+|mailto:)\S*")
ROW = 40


def new_window_page(addresses):
    """One row per address: a link at the left, a window.open at the right."""
    items = []
    for row, address in enumerate(addresses):
        top = 10 + row * ROW
        style = f"position:absolute; top:{top}px; height:{ROW - 8}px; width:280px; display:block; background:#fff"
        script = f"window.open({json.dumps(address)}); return false"
        items.append(f"<a style='{style}; left:10px' href='{html.escape(address, quote=True)}' "
                     f"target='_blank'>link</a>")
        items.append(f"<a style='{style}; left:320px' href='#' onclick='{html.escape(script, quote=True)}'>"
                     f"window.open</a>")
    return f"<!DOCTYPE html><html><body style='margin:0; background:#2e8b57'>{''.join(items)}</body></html>"


@harness.case(hosts=[NEW_WINDOW_SITE, "other.test"])
def new_window_addresses(session):
    addresses = UNSAFE_ADDRESSES + SAFE_ADDRESSES
    session.serve(NEW_WINDOW_SITE, "/", new_window_page(addresses))
    session.start_app(NEW_WINDOW_SITE)
    window = session.find_window()
    window.wait_for_screenshot("new-windows", lambda image: image.share_of(PAGE_COLOUR) > 0.2,
                               "the page to show")
    # Every click is a user's, as the web engine wants for a new window.
    for row in range(len(addresses)):
        for x in (150, 460):
            window.click(x, 35 + 10 + row * ROW + (ROW - 8) // 2)

    harness.wait_until(lambda: set(SAFE_ADDRESSES) <= set(session.launched_urls()), 10,
                       f"the default browser to get {SAFE_ADDRESSES} (it got {session.launched_urls()})")
    harness.wait_until(lambda: all(f'Not opening "{a}"' in session.stderr() for a in REPORTED), 5,
                       f"the program to report refusing {REPORTED} (its stderr: {session.stderr()!r})")
    # Every click has been handled once the last one's address has arrived
    # (the program launches the default browser as it handles each request);
    # a default browser launched for an earlier click may still be writing.
    session.wait_for_launches_to_end()
    launched = session.launched_urls()
    unsafe = [url for url in launched if not SAFE_FOR_BROWSER.fullmatch(url)]
    check(not unsafe, f"the default browser got {unsafe}")
    unexpected = set(launched) - set(SAFE_ADDRESSES) - RESOLVED
    check(not unexpected, f"the default browser got {sorted(unexpected)}, which no link or script asked for")
    print(f"  ok    handed on: {launched}", flush=True)
    print(f"  ok    refused: {[line for line in session.stderr().splitlines() if 'Not opening' in line]}", flush=True)

    check(session.find_window().id == window.id, "the program's window changed")
    harness.request_close(session, window.id)
    status = session.wait_exit()
    check(status == 0, f"the program ended with status {status}; stderr:\n{session.stderr()[-2000:]}")


if __name__ == "__main__":
    harness.main()
