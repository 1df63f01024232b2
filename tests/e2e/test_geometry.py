"""The window's place and size: centred on a first start, kept per site in
the preferences folder when the window closes, and restored on the next
start."""

import harness
from harness import check

# site: the colour of its page
SITES = {"one.test": (0x1e, 0x90, 0xff), "two.test": (0xda, 0xa5, 0x20)}
# The screen is 1280x1024: a first start centres 1020x677 on it.
CENTRED = (130, 173, 1020, 677)


def start(session, site):
    colour = SITES[site]
    session.serve(site, "/", f"<!DOCTYPE html><html><body style='margin:0; background:rgb{colour}'></body></html>")
    session.start_app(site)
    window = session.find_window()
    window.wait_for_screenshot(f"{site}-{session.runs}", lambda image: image.pixel(150, 150) == colour,
                               f"the page of {site} to show")
    check(window.title() == site, f"the window of {site} is titled {window.title()!r}")
    return window


def wait_for_geometry(window, geometry, what):
    """geometry: (left, top, width, height) of the content."""
    harness.wait_until(lambda: window.geometry() == geometry, 5,
                       f"{what}: the window at {geometry} (it is at {window.geometry()})")


def close(session, window):
    window.close()
    status = session.wait_exit()
    check(status == 0, f"the program ended with status {status}; stderr:\n{session.stderr()}")


def check_saved(session, site, geometry):
    left, top, width, height = geometry
    expected = {"top": str(top), "left": str(left), "height": str(height), "width": str(width)}
    saved = session.saved_geometry(site)
    check(saved == expected, f"the geometry files of {site} hold {saved}, not {expected}")


def move_and_resize(window, geometry):
    left, top, width, height = geometry
    window.move(left, top)
    window.resize(width, height)
    wait_for_geometry(window, geometry, "moving and resizing from outside")


@harness.case(hosts=["one.test"], window_manager=True)
def first_start_centres_the_window(session):
    check(all(value is None for value in session.saved_geometry("one.test").values()), "geometry files before a start")
    window = start(session, "one.test")
    wait_for_geometry(window, CENTRED, "a first start")
    close(session, window)
    check_saved(session, "one.test", CENTRED)


@harness.case(hosts=["one.test"], window_manager=True)
def restores_the_geometry_set_from_outside(session):
    moved = (210, 95, 640, 480)
    window = start(session, "one.test")
    move_and_resize(window, moved)
    close(session, window)
    check_saved(session, "one.test", moved)

    window = start(session, "one.test")
    wait_for_geometry(window, moved, "the second start")
    check(len(session.visible_windows()) == 1, "the second start shows more than one window")


@harness.case(hosts=list(SITES), window_manager=True)
def each_site_keeps_its_own_geometry(session):
    geometries = {"one.test": (40, 60, 700, 500), "two.test": (500, 300, 520, 400)}
    for site, geometry in geometries.items():
        window = start(session, site)
        # The other site's files do not place this one.
        wait_for_geometry(window, CENTRED, f"the first start of {site}")
        move_and_resize(window, geometry)
        close(session, window)
    for site, geometry in geometries.items():
        check_saved(session, site, geometry)
    for site, geometry in geometries.items():
        window = start(session, site)
        wait_for_geometry(window, geometry, f"the second start of {site}")
        close(session, window)
    for site, geometry in geometries.items():
        check_saved(session, site, geometry)


if __name__ == "__main__":
    harness.main()
