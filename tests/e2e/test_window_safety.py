"""The window's geometry stays the user's: a page's full screen, a signal that
ends the program and geometry files too small to use do not spoil it, and a
save cut short leaves nothing behind for good."""

import os
import signal

import harness
from harness import check

SITE = "safety.test"
PAGE_COLOUR = (0x46, 0x82, 0xb4)
FULL_COLOUR = (0xff, 0x8c, 0x00)
# The page: a block that asks for full screen when clicked.
PAGE = ("<!DOCTYPE html><html><body style='margin:0; background:rgb{}'>"
        "<div id='full' style='width:200px; height:200px; background:rgb{}'"
        " onclick='this.requestFullscreen()'></div></body></html>").format(PAGE_COLOUR, FULL_COLOUR)
SCREEN = (0, 0, 1280, 1024)
# (left, top, width, height) of the window's content.
KNOWN = (210, 95, 640, 480)
MOVED = (150, 120, 700, 500)


def geometry_path(session, name):
    return os.path.join(session.config_home, f"{SITE}-{name}.txt")


def write_geometry(session, texts):
    """texts: by name ("top", ...), what each file holds."""
    for name, text in texts.items():
        with open(geometry_path(session, name), "w") as f:
            f.write(text)


def as_files(geometry):
    left, top, width, height = geometry
    return {"top": str(top), "left": str(left), "height": str(height), "width": str(width)}


def start(session):
    session.serve(SITE, "/", PAGE)
    session.start_app(SITE)
    window = session.find_window()
    window.wait_for_screenshot(f"page-{session.runs}", lambda image: image.pixel(300, 100) == PAGE_COLOUR,
                               "the page to show")
    return window


def wait_for_geometry(window, geometry, what):
    harness.wait_until(lambda: window.geometry() == geometry, 10,
                       f"{what}: the window at {geometry} (it is at {window.geometry()})")


def check_exit(session, what, timeout=10):
    status = session.wait_exit(timeout)
    check(status == 0, f"{what}: the program ended with status {status}; stderr:\n{session.stderr()}")


def check_saved(session, geometry, what):
    check(session.saved_geometry(SITE) == as_files(geometry),
          f"{what}: the geometry files hold {session.saved_geometry(SITE)}, not {as_files(geometry)}")


def enter_full_screen(session, window):
    window.click(100, 35 + 100)
    wait_for_geometry(window, SCREEN, "the page's full screen")
    # The page's element covers the screen, toolbar band included.
    window.wait_for_screenshot(f"full-{session.runs}",
                               lambda image: image.pixel(640, 10) == FULL_COLOUR and image.share_of(FULL_COLOUR) > 0.99,
                               "the page's element to cover the screen")


@harness.case(hosts=[SITE], window_manager=True)
def closing_in_full_screen_saves_the_windows_own_geometry(session):
    write_geometry(session, as_files(KNOWN))
    window = start(session)
    wait_for_geometry(window, KNOWN, "the start")
    enter_full_screen(session, window)
    window.close()
    check_exit(session, "closed in full screen")
    check_saved(session, KNOWN, "closed in full screen")


@harness.case(hosts=[SITE], window_manager=True)
def leaving_full_screen_restores_the_window_and_its_layout(session):
    write_geometry(session, as_files(KNOWN))
    window = start(session)
    enter_full_screen(session, window)
    window.key("Escape")
    wait_for_geometry(window, KNOWN, "leaving full screen")
    left, top, width, height = KNOWN

    def laid_out(image):
        # The toolbar band is the window's again; the page fills the rest to
        # the window's edges.
        return (image.pixel(width // 2, 10) not in (PAGE_COLOUR, FULL_COLOUR)
                and image.pixel(width - 2, height - 2) == PAGE_COLOUR
                and image.pixel(100, 35 + 100) == FULL_COLOUR)

    window.wait_for_screenshot("left-full-screen", laid_out, "the window's own layout back")
    window.close()
    check_exit(session, "closed after full screen")
    check_saved(session, KNOWN, "closed after full screen")


@harness.case(hosts=[SITE])
def a_window_manager_that_resizes_before_it_marks_full_screen(session):
    # With no window manager running, the test plays one that puts the
    # window over the screen first and marks it full screen after.
    write_geometry(session, as_files(KNOWN))
    window = start(session)
    wait_for_geometry(window, KNOWN, "the start")
    window.click(400, 300)  # the viewer takes the focus
    window.resize(SCREEN[2], SCREEN[3])
    window.move(0, 0)
    wait_for_geometry(window, SCREEN, "covering the screen")
    harness._run(["xprop", "-id", str(window.id), "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
                  "_NET_WM_STATE_FULLSCREEN"], env=session.x_env)
    # The close must come after the mark has reached the program: the page
    # is the sign of that, drawn over the toolbar band.
    window.wait_for_screenshot("marked", lambda image: image.pixel(640, 10) == PAGE_COLOUR,
                               "the viewer to cover the window")
    harness.request_close(session, window.id)
    check_exit(session, "closed while marked full screen")
    check_saved(session, KNOWN, "closed while marked full screen")


@harness.case(hosts=[SITE], window_manager=True)
def signals_close_the_window_as_its_close_button_does(session):
    # The signals sent, one after the other: a second one while the first
    # closes must not spoil the close.
    for signals in ([signal.SIGTERM], [signal.SIGINT], [signal.SIGHUP], [signal.SIGTERM, signal.SIGINT]):
        what = " then ".join(s.name for s in signals)
        write_geometry(session, as_files(KNOWN))
        window = start(session)
        wait_for_geometry(window, KNOWN, f"{what}: the start")
        window.move(MOVED[0], MOVED[1])
        window.resize(MOVED[2], MOVED[3])
        wait_for_geometry(window, MOVED, f"{what}: moving and resizing")
        for s in signals:
            os.kill(session.app.pid, s)
        check_exit(session, what)
        check_saved(session, MOVED, what)


@harness.case(hosts=[SITE], window_manager=True)
def a_window_saved_too_small_opens_300_wide(session):
    write_geometry(session, {name: "0" for name in harness.GEOMETRY_FILES})
    session.serve(SITE, "/", PAGE)
    session.start_app(SITE)
    window = session.find_window()
    harness.wait_until(lambda: window.geometry()[2] >= 300, 10,
                       f"the window at least 300 wide (it is at {window.geometry()})")
    window.close()
    check_exit(session, "closed")
    width = session.saved_geometry(SITE)["width"]
    check(width is not None and width.isdigit() and int(width) >= 300, f"the width file holds {width!r}")


@harness.case(hosts=[SITE], window_manager=True)
def a_save_clears_what_a_dead_save_left(session):
    stale = os.path.join(session.config_home, ".tesmora-Stale1")
    near_miss = os.path.join(session.config_home, "x.tesmora-abc")
    for path in (stale, near_miss):
        with open(path, "w") as f:
            f.write("1")
    window = start(session)
    window.close()
    check_exit(session, "closed")
    check(not os.path.exists(stale), "the temporary file a dead save left is still there")
    check(os.path.exists(near_miss), "a file that only looks like a temporary one was removed")
    check(session.saved_geometry(SITE)["width"] is not None, "no geometry was saved")


if __name__ == "__main__":
    harness.main()
