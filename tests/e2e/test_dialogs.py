"""No dialog keeps the program alive or a page waiting: the view that takes a
page's new window shows nothing and answers every request of its page at once,
and once the window has closed the program ends, whatever dialog is up.

Pages tell the test what they did by beacons to the test's own web server."""

import os
import signal
import time

import harness
from harness import check

SITE = "dialogs.test"
PAGE_COLOUR = (0x6a, 0x5a, 0xcd)
# A 100x100 white element at (100, 100) of the page, in the window.
BOX_CENTRE = (150, 35 + 150)


def page(tag, attributes):
    return ("<!DOCTYPE html><html><body style='margin:0; background:rgb{}'>"
            "<{} {} style='position:absolute; display:block; left:100px; top:100px; width:100px; height:100px; "
            "background:#fff; border:0'></{}></body></html>").format(PAGE_COLOUR, tag, attributes, tag)


def start(session, tag, attributes, env=None, site=SITE):
    session.serve(site, "/", page(tag, attributes))
    session.start_app(site, env=env)
    window = session.find_window()
    window.wait_for_screenshot("page", lambda image: image.pixel(500, 400) == PAGE_COLOUR, "the page to show",
                               timeout=15)
    return window


def check_closed(session, what, timeout):
    """The program ends with 0 within timeout seconds, its geometry saved."""
    started = time.monotonic()
    status = session.wait_exit(timeout)
    check(status == 0, f"{what}: the program ended with status {status} after {time.monotonic() - started:.1f} s; "
                       f"stderr:\n{session.stderr()[-2000:]}")
    session.check_geometry_written(SITE, what)


def only_one_window(session, seconds, what):
    harness.stays(lambda: len(session.visible_windows()) == 1, seconds, f"one window {what}")


# --- The view that takes a page's new window ------------------------------------------------

@harness.case(hosts=[SITE], window_manager=True)
def a_new_windows_print_is_refused(session):
    window = start(session, "button", "onclick=\"window.open('').print(); navigator.sendBeacon('/printed')\"")
    window.click(*BOX_CENTRE)
    session.wait_for_beacon(SITE, "/printed")
    harness.wait_until(lambda: "asked to print" in session.stderr(), 5, "the refusal to print on stderr")
    only_one_window(session, 1, "after a new window's print")
    window.close()
    check_closed(session, "the close button after a new window's print", 5)


@harness.case(hosts=[SITE], window_manager=True)
def a_signal_ends_a_new_windows_print_loop(session):
    start(session, "button", "onclick=\"const w = window.open(''); for (let i = 0; i < 50; i++) w.print(); "
                             "navigator.sendBeacon('/printed')\"").click(*BOX_CENTRE)
    # A print dialog, or the refusal of all fifty.
    harness.wait_until(lambda: len(session.visible_windows()) > 1 or "asked to print" in session.stderr(), 10,
                       "the page's print")
    os.kill(session.app.pid, signal.SIGTERM)
    check_closed(session, "SIGTERM during a new window's print loop", 2)
    check(session.stderr().count("asked to print") == 1, f"the program reported:\n{session.stderr()[-2000:]}")


@harness.case(hosts=[SITE], window_manager=True)
def a_new_windows_script_dialogs_answer_at_once(session):
    # Each answer is the dismissed dialog's, and the page measures how long it
    # was held.
    window = start(session, "button", "onclick=\"const w = window.open(''); const t = performance.now(); "
                                      "w.alert('x'); const c = w.confirm('y'); const p = w.prompt('z', 'default'); "
                                      "navigator.sendBeacon('/answered?' + new URLSearchParams({"
                                      "ms: performance.now() - t, confirm: c, prompt: p}))\"")
    window.click(*BOX_CENTRE)
    answers = session.wait_for_beacon(SITE, "/answered")
    check(float(answers["ms"]) < 1000, f"the new window's dialogs held the page {answers['ms']} ms")
    check((answers["confirm"], answers["prompt"]) == ("false", "null"), f"the dialogs answered {answers}")
    only_one_window(session, 1, "after a new window's dialogs")


@harness.case(hosts=[SITE], window_manager=True)
def a_new_windows_requests_are_refused(session):
    # A file chooser, and a picture behind a password whose load waits for
    # the answer.
    session.serve(SITE, "/locked.png", harness.Response("locked", status=401,
                                                        headers={"WWW-Authenticate": 'Basic realm="locked"'}))
    window = start(session, "button", "onclick=\"const w = window.open(''); const t = performance.now(); "
                                      "w.document.body.innerHTML = '<input type=file id=f>'; "
                                      "w.document.getElementById('f').click(); "
                                      "const img = w.document.createElement('img'); "
                                      "img.onerror = () => navigator.sendBeacon('/locked?ms=' + (performance.now() - t)); "
                                      "img.src = '/locked.png'; w.document.body.append(img)\"")
    window.click(*BOX_CENTRE)
    locked = session.wait_for_beacon(SITE, "/locked")
    check(float(locked["ms"]) < 1000, f"the new window's password request held its picture {locked['ms']} ms")
    only_one_window(session, 1, "after a new window's file chooser")


# Each row: the page's site and what it asks of its new window w, to be
# answered through ok or fail; the page times the answer from t. localhost is
# a secure context and SITE is not: there a page has no navigator.mediaDevices
# to ask. The last asks once the page is full screen.
LOCATION = "w.navigator.geolocation.getCurrentPosition(ok, fail)"
NEW_WINDOW_PERMISSIONS = [
    ("localhost", LOCATION),
    ("localhost", "w.navigator.mediaDevices.getUserMedia({audio: true, video: true}).then(ok, fail)"),
    (SITE, LOCATION),
    (SITE, "document.documentElement.requestFullscreen().then(() => setTimeout(() => { t = performance.now(); "
           f"{LOCATION}; }}, 500))"),
]


@harness.case(hosts=[SITE], window_manager=True)
def a_new_windows_permission_requests_fail_at_once(session):
    for row, (site, request) in enumerate(NEW_WINDOW_PERMISSIONS):
        window = start(session, "button", "onclick=\"const w = window.open(''); let t = performance.now(); "
                                          "const answer = (a, e) => navigator.sendBeacon('/answered?' + "
                                          f"new URLSearchParams({{row: {row}, a, error: e && (e.name || e.code), "
                                          "ms: performance.now() - t})); "
                                          "const ok = () => answer('granted'), fail = e => answer('refused', e); "
                                          f"{request}\"", site=site)
        window.click(*BOX_CENTRE)
        answer = harness.wait_until(lambda: [q for q in session.beacons(site, "/answered") if q["row"] == str(row)],
                                    5, f"{site}: an answer to {request}")[-1]
        check(answer["a"] == "refused" and float(answer["ms"]) < 1000, f"{site}: {request} was answered {answer}")
        window.close()
        session.wait_exit(5)


MAGENTA = (0xff, 0x00, 0xff)


@harness.case(hosts=[SITE], window_manager=True)
def a_new_window_takes_no_keys_and_shows_nothing(session):
    # The new window's page is magenta and focuses a field of its own.
    window = start(session, "button", "onclick=\"const w = window.open(''); "
                                      "w.document.body.style.background = 'rgb{}'; "
                                      "w.document.body.innerHTML = '<input id=field>'; "
                                      "w.focus(); w.document.getElementById('field').focus(); "
                                      "w.addEventListener('keydown', () => navigator.sendBeacon('/new-window-key')); "
                                      "navigator.sendBeacon('/opened')\" "
                                      "onkeydown=\"navigator.sendBeacon('/key')\"".format(MAGENTA))
    window.click(*BOX_CENTRE)
    session.wait_for_beacon(SITE, "/opened")
    window.key("x")
    harness.wait_until(lambda: session.beacons(SITE, "/key") or session.beacons(SITE, "/new-window-key"), 5,
                       "the key to reach a page")
    check(session.beacons(SITE, "/key") and not session.beacons(SITE, "/new-window-key"),
          "the new window took the key")
    pixels = window.screenshot("after-new-window").pixels
    at = pixels.find(bytes(MAGENTA))
    while at >= 0 and at % 3:
        at = pixels.find(bytes(MAGENTA), at + 1)
    check(at < 0, f"the new window's page shows at pixel {at // 3} of the window")
    only_one_window(session, 1, "after a new window took the focus")


# --- A dialog the user opened -----------------------------------------------------------------

@harness.case(hosts=[SITE], window_manager=True)
def a_signal_ends_the_program_during_a_file_chooser(session):
    # The chooser's icons and styles take GLib past 2048 quarks, and GLib
    # then drops its first quark table (16 KiB) on purpose: the sanitized
    # build would report that as a leak, so it looks for none in this run.
    start(session, "input", "type='file'", env={"ASAN_OPTIONS": "detect_leaks=0"}).click(*BOX_CENTRE)
    harness.wait_until(lambda: len(session.visible_windows()) > 1, 10, "the file chooser")
    os.kill(session.app.pid, signal.SIGTERM)
    check_closed(session, "SIGTERM during a file chooser", 2)


@harness.case(hosts=[SITE], window_manager=True)
def signals_end_the_report_of_an_unhandled_exception(session):
    failing_launch = harness.test_library(harness.FAILING_LAUNCH)
    # A sanitized program wants its runtime first among the libraries; the
    # preloaded one comes before it.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    start(session, "a", f"href='http://{SITE}/elsewhere' target='_blank'",
          env={"LD_PRELOAD": failing_launch, "ASAN_OPTIONS": asan}).click(*BOX_CENTRE)
    harness.wait_until(lambda: len(session.visible_windows()) > 1, 10, "the report of the exception")
    started = time.monotonic()
    for signum in (signal.SIGTERM, signal.SIGINT):
        os.kill(session.app.pid, signum)
        time.sleep(0.1)
    status = session.wait_exit(2)
    stderr = session.stderr()
    check(status == 1, f"the program ended with status {status} after {time.monotonic() - started:.1f} s; "
                       f"stderr:\n{stderr[-2000:]}")
    reports = [line for line in stderr.splitlines() if line.endswith("The application must shut down.")]
    check(len(reports) == 1 and "the default browser cannot be started" in reports[0],
          f"the program reported:\n{stderr[-2000:]}")


# --- A nested loop of GTK's or of the engine's ----------------------------------------------

# Each row: the loop; what the page did first (None, or a script run by a
# click on its box); how the program is told to close. A dialog's loop ends
# once the dialog is answered, a bare one never: the program then ends
# without waiting for it. Full screen leaves work for the web engine that it
# does later, in whatever loop runs.
FULL_SCREEN = "document.documentElement.requestFullscreen()"
FULL_SCREEN_AND_BACK = FULL_SCREEN + ".then(() => setTimeout(() => document.exitFullscreen(), 300))"
NESTED_LOOPS = [
    ("dialog", None, "SIGTERM"),
    ("loop", None, "SIGTERM"),
    ("loop", FULL_SCREEN_AND_BACK, "SIGTERM"),
    ("loop", FULL_SCREEN_AND_BACK, "the close button"),
    ("loop", FULL_SCREEN, "the close button"),
]


@harness.case(hosts=[SITE], window_manager=True)
def a_close_ends_the_program_inside_a_nested_loop(session):
    for kind, script, close in NESTED_LOOPS:
        what = f"{close} inside a nested {kind}" + (f" after {script}" if script else "")
        window = start(session, "button", f'onclick="{script}"' if script else "",
                       env=harness.nested_loop_env(kind))
        if script:
            window.click(*BOX_CENTRE)
            harness.wait_until(lambda: window.geometry()[2:] == (1280, 1024), 10, f"{what}: full screen")
            if script == FULL_SCREEN_AND_BACK:
                harness.wait_until(lambda: window.geometry()[2:] != (1280, 1024), 10, f"{what}: back from full screen")
        session.run_nested_loop()
        if close == "SIGTERM":
            os.kill(session.app.pid, signal.SIGTERM)
        else:
            window.close()
        check_closed(session, what, 2)
        stderr = session.stderr()
        held = kind == "loop"
        check(("nested loop ended" not in stderr) == held and ("held the program" in stderr) == held,
              f"{what}: the program reported:\n{stderr[-2000:]}")


if __name__ == "__main__":
    harness.main()
