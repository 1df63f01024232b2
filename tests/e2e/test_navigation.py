"""Moving through the site with the toolbar, new windows handed to the
default browser, the about button, and the narrowest the window gets."""

import os

import harness
from harness import check

SITE = "site.test"
OTHER = "other.test"
WIDTH = 1020  # the window's width on a first start
# The middle of each control, in the window's content.
BACK, FORWARD, HOME, ABOUT = (22, 17), (48, 17), (82, 17), (WIDTH - 35 + 12, 16)
# A point of the page no link covers.
PAGE_POINT = (900, 600)

HOME_COLOUR = (0x2e, 0x8b, 0x57)
PAGE2_COLOUR = (0x80, 0x00, 0x80)
ABOUT_COLOUR = (0xff, 0x8c, 0x00)


def page(colour, *links):
    """A page of one colour with links: (left, top, attributes) each, a
    100x100 box of its own colour."""
    boxes = "".join(f"<a {attributes} style='position:absolute; display:block; left:{left}px; top:{top}px; "
                    f"width:100px; height:100px; background:#fff'></a>" for left, top, attributes in links)
    return f"<!DOCTYPE html><html><body style='margin:0; background:rgb{colour}'>{boxes}</body></html>"


def start(session, home_page):
    session.serve(SITE, "/", home_page)
    session.start_app(SITE)
    window = session.find_window()
    wait_for_page(window, HOME_COLOUR, "the home page")
    return window


def wait_for_page(window, colour, what):
    x, y = PAGE_POINT
    return window.wait_for_screenshot("page", lambda image: image.pixel(x, y + 35) == colour, f"{what} to show",
                                      timeout=15)


def click_in_page(window, left, top):
    """Clicks the middle of the 100x100 box at (left, top) of the page."""
    window.click(left + 50, top + 35 + 50)


@harness.case(hosts=[SITE])
def toolbar_buttons_move_through_history(session):
    session.serve(SITE, "/page2", page(PAGE2_COLOUR))
    window = start(session, page(HOME_COLOUR, (100, 100, "href='/page2'")))

    click_in_page(window, 100, 100)
    session.server.wait_for_request(SITE, "/page2")
    wait_for_page(window, PAGE2_COLOUR, "page 2, after following its link")

    window.click(*BACK)
    wait_for_page(window, HOME_COLOUR, "the home page, after back")
    window.click(*FORWARD)
    wait_for_page(window, PAGE2_COLOUR, "page 2, after forward")

    homes = len(session.server.requests_for(SITE, "/"))
    window.click(*HOME)
    harness.wait_until(lambda: len(session.server.requests_for(SITE, "/")) > homes, 10,
                       "the home button to ask for the home page again")
    wait_for_page(window, HOME_COLOUR, "the home page, after home")
    # Home is a new page in the history: back leads to page 2 again.
    window.click(*BACK)
    wait_for_page(window, PAGE2_COLOUR, "page 2, after back from home")


@harness.case(hosts=[SITE, OTHER])
def hands_new_windows_to_the_default_browser(session):
    link_url = f"http://{OTHER}/linked?a=1&b=%C3%A9"
    opened_url = f"https://{OTHER}/opened#part"
    window = start(session, page(HOME_COLOUR, (100, 100, f"href='{link_url}' target='_blank'"),
                                 (300, 100, f"href='#' onclick=\"window.open('{opened_url}'); return false\"")))

    click_in_page(window, 100, 100)
    harness.wait_until(lambda: session.launched_urls() == [link_url], 10,
                       f"the default browser to get {link_url} (it got {session.launched_urls()})")
    click_in_page(window, 300, 100)
    harness.wait_until(lambda: session.launched_urls() == [link_url, opened_url], 10,
                       f"the default browser to get {opened_url} (it got {session.launched_urls()})")

    # The window keeps its page, and no other window shows.
    window.mouse_move(*PAGE_POINT)
    shot = window.screenshot("after-new-windows")
    check(shot.pixel(PAGE_POINT[0], PAGE_POINT[1] + 35) == HOME_COLOUR, "the window left the home page")
    windows = session.visible_windows()
    check([w.id for w in windows] == [window.id], f"the program shows {len(windows)} windows")
    check(not session.server.requests_for(OTHER), "the program itself asked for the new windows' pages")
    check(len(session.server.requests_for(SITE, "/")) == 1, "the home page was loaded again")


@harness.case(hosts=[SITE, OTHER])
def refuses_file_addresses_for_new_windows(session):
    secret = os.path.join(session.tmp, "secret.txt")
    with open(secret, "w") as f:
        f.write("not for the default browser\n")
    file_url = "file://" + secret
    sentinel_url = f"http://{OTHER}/sentinel"
    window = start(session, page(HOME_COLOUR, (100, 100, f"href='{file_url}' target='_blank'"),
                                 (300, 100, f"href='#' onclick=\"window.open('{file_url}'); return false\""),
                                 (500, 100, f"href='{sentinel_url}' target='_blank'")))

    # A link and a script ask for the file; a harmless link after them shows
    # that new windows are handed on meanwhile.
    click_in_page(window, 100, 100)
    click_in_page(window, 300, 100)
    click_in_page(window, 500, 100)
    harness.wait_until(lambda: sentinel_url in session.launched_urls(), 10,
                       f"the default browser to get {sentinel_url}")
    check(session.launched_urls() == [sentinel_url],
          f"the default browser got {session.launched_urls()}, not only {sentinel_url}")

    # The web engine itself drops a web page's link to a local file before
    # the program hears of it, so only window.open's request can be reported:
    # the engine's request for a new window carries the address, so the
    # report is due at once.
    harness.wait_until(
        lambda: any(f'"{file_url}"' in line and "Not opening" in line for line in session.stderr().splitlines()),
        5, f"the program to report on stderr that it refused window.open({file_url!r}) "
           f"(its stderr: {session.stderr()!r})")
    check(session.launched_urls() == [sentinel_url], f"the default browser got {session.launched_urls()}")


@harness.case(hosts=[SITE])
def about_button_shows_the_makers_page(session):
    about_path = f"/software/vandry/vandry2.php?tesmora4vandryapp={SITE}"
    session.serve("tesmora.example", "/software/vandry/vandry2.php", page(ABOUT_COLOUR))
    window = start(session, page(HOME_COLOUR))

    window.click(*ABOUT)
    request = session.server.wait_for_request("tesmora.example", about_path, timeout=10)
    check(request.method == "GET", f"the about page was asked for with {request.method}")
    check(request.headers.get("Host") == "tesmora.example",
          f"the about page was asked of {request.headers.get('Host')!r}")
    wait_for_page(window, ABOUT_COLOUR, "the about page")


@harness.case(hosts=[SITE], window_manager=True)
def keeps_the_window_at_least_300_wide(session):
    window = start(session, page(HOME_COLOUR))
    left, top, _, _ = window.geometry()
    window.resize(250, 400)
    harness.wait_until(lambda: window.geometry() == (left, top, 300, 400), 5,
                       f"the window to be 300x400 after a resize to 250x400 (it is {window.geometry()[2:]})")
    # The "?" button follows the right edge.
    shot = window.wait_for_screenshot("narrow", lambda image: image.width == 300, "a screenshot 300 wide")
    background = shot.pixel(200, 15)
    check(shot.pixel(300 - 35 - 4, 16) == background and sum(shot.pixel(300 - 35, 16)) < sum(background) - 60,
          f"the \"?\" button's left edge is not at x 265: {[shot.pixel(x, 16) for x in range(258, 270)]}")
    check(window.geometry()[2] == 300, f"the window went on to {window.geometry()[2]} wide")


if __name__ == "__main__":
    harness.main()
