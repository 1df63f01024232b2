"""What a page may do in the main viewer: it cannot keep the window from
closing, one user action hands at most one address to the default browser,
an address it would not hand on gets the page no window, the page gets its
keys first, and an address the engine cannot show (mailto) goes to the default
browser's allow-list while the page stays.

Pages tell the test what they did by beacons to the test's own web server."""

import harness
from harness import check

SITE = "site.test"
OTHER = "other.test"
PAGE_COLOUR = (0x2e, 0x8b, 0x57)
# The middle of the page, where the web engine draws its script dialogs.
PAGE_MIDDLE = (510, 35 + 320)


def page(body="", script="", colour=PAGE_COLOUR):
    return (f"<!DOCTYPE html><html><body style='margin:0; background:rgb{colour}'>{body}"
            f"<script>{script}</script></body></html>")


def box(left, top, tag, attributes, text=""):
    """A 100x100 white element at (left, top) of the page."""
    return (f"<{tag} {attributes} style='position:absolute; display:block; left:{left}px; top:{top}px; "
            f"width:100px; height:100px; background:#fff; border:0'>{text}</{tag}>")


def click_in_page(window, left, top, button=1):
    """Clicks the middle of the 100x100 box at (left, top) of the page."""
    window.click(left + 50, top + 35 + 50, button=button)


def start(session, site, body="", script=""):
    session.serve(site, "/", page(body, script))
    session.start_app(site)
    window = session.find_window()
    x, y = PAGE_MIDDLE
    window.wait_for_screenshot("page", lambda image: image.pixel(x, y) == PAGE_COLOUR, f"the page of {site} to show",
                               timeout=15)
    return window


# --- Closing ---------------------------------------------------------------------------

# site: what the page does to keep the window open. Each loop starts a moment
# after a click on the page (the engine shows some dialogs only for a page the
# user has acted on) and first tells the test so.
TRAPS = {
    "print.test": "for (;;) window.print();",
    "alert.test": "for (;;) alert('Stay');",
    "confirm.test": "for (;;) confirm('Stay?');",
    "prompt.test": "for (;;) prompt('Your name?', 'stay');",
    "unload.test": "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'Stay'; "
                   "return 'Stay'; });",
}


def trap_is_set(session, window, site):
    """Whether the page holds its dialog up: the print dialog as a window of
    its own (or, once printing is refused, the report of it); a script dialog
    drawn over the page. A beforeunload handler shows nothing until a close."""
    if site == "print.test":
        return len(session.visible_windows()) > 1 or "asked to print" in session.stderr()
    if site == "unload.test":
        return True
    x, y = PAGE_MIDDLE
    return window.screenshot("trap").pixel(x, y) != PAGE_COLOUR


def close_and_check(session, window, site, window_manager):
    if window_manager:
        window.close()
    else:
        harness.request_close(session, window.id)
    status = session.wait_exit(timeout=5)
    check(status == 0, f"{site}: the program ended with status {status}; stderr:\n{session.stderr()}")
    session.check_geometry_written(site, site)


@harness.case(hosts=list(TRAPS), window_manager=True)
def a_page_cannot_keep_the_window_open(session):
    for number, (site, trap) in enumerate(TRAPS.items()):
        setup, loop = (trap, "") if site == "unload.test" else ("", trap)
        window = start(session, site, box(100, 100, "button", "onclick=\"navigator.sendBeacon('/trapping'); "
                                                              f"setTimeout(() => {{ {loop} }}, 500)\""), setup)
        click_in_page(window, 100, 100)
        session.wait_for_beacon(site, "/trapping")
        harness.wait_until(lambda: trap_is_set(session, window, site), 10, f"{site}: the page's dialog")
        # Both ways a close button asks: through the window manager and
        # straight to the window.
        close_and_check(session, window, site, window_manager=number % 2 == 0)
        if site == "print.test":
            # Refusing a loop of print requests says so once, not once a request.
            check(session.stderr().count("asked to print") == 1,
                  f"print.test: the program reported:\n{session.stderr()[-2000:]}")


# --- New windows -------------------------------------------------------------------------

@harness.case(hosts=[SITE, OTHER])
def one_user_action_hands_on_one_address(session):
    window = start(session, SITE, "".join([
        box(100, 100, "button", "onclick=\"for (let i = 0; i < 20; i++) window.open('http://other.test/many' + i); "
                                "navigator.sendBeacon('/many-done')\""),
        box(300, 100, "button", "onclick=\"window.open('http://other.test/one' + (++clicks)); "
                                "navigator.sendBeacon('/one-done?n=' + clicks)\""),
        box(500, 100, "a", "href='http://other.test/blank' target='_blank'"),
        box(700, 100, "a", "href='http://other.test/middle'"),
    ]), "let clicks = 0; window.open('http://other.test/unasked'); navigator.sendBeacon('/unasked-done');")
    # Without a user action the engine blocks the window.
    session.wait_for_beacon(SITE, "/unasked-done")

    click_in_page(window, 100, 100)
    session.wait_for_beacon(SITE, "/many-done")
    first = ["http://other.test/many0"]
    harness.wait_until(lambda: session.launched_urls() == first, 5,
                       f"the default browser to get {first} (it got {session.launched_urls()})")
    # Each request is decided before the page's handler goes on, so after its
    # beacon any further address would be on its way to the recorder already.
    harness.stays(lambda: session.launched_urls() == first, 1, f"one click handing on only {first}")
    # The refusals are reported, in one line: nineteen would be a flood.
    refusals = [line for line in session.stderr().splitlines() if "not handing on" in line]
    check(len(refusals) == 1 and "many1" in refusals[0], f"the program reported:\n{session.stderr()[-2000:]}")

    expected = list(first)
    for n in range(1, 4):
        click_in_page(window, 300, 100)
        session.wait_for_beacon(SITE, "/one-done", where=lambda query: query["n"] == str(n))
        expected.append(f"http://other.test/one{n}")
        harness.wait_until(lambda: session.launched_urls() == expected, 5,
                           f"click {n} to hand on its address (the default browser got {session.launched_urls()})")

    click_in_page(window, 500, 100)
    expected.append("http://other.test/blank")
    harness.wait_until(lambda: session.launched_urls() == expected, 5,
                       f"the target=_blank link to be handed on (the default browser got {session.launched_urls()})")
    click_in_page(window, 700, 100, button=2)
    expected.append("http://other.test/middle")
    harness.wait_until(lambda: session.launched_urls() == expected, 5,
                       f"the middle-clicked link to be handed on (the default browser got {session.launched_urls()})")
    check(not session.server.requests_for(OTHER), "the program itself loaded a new window's page")


@harness.case(hosts=[SITE])
def a_refused_address_gets_no_window(session):
    # The web engine would run a javascript: address in the new window, with
    # the page's origin.
    opened = f"javascript:fetch('http://{SITE}/ran?by=window.open')"
    linked = f"javascript:fetch('http://{SITE}/ran?by=link')"
    window = start(session, SITE, box(100, 100, "button", "onclick=\"navigator.sendBeacon('/opened?window=' + "
                                                          f"(window.open(`{opened}`) !== null))\"")
                   + box(300, 100, "a", f"href=\"{linked}\" target='_blank'"))
    click_in_page(window, 100, 100)
    check(session.wait_for_beacon(SITE, "/opened")["window"] == "false", "window.open gave the page a window")
    click_in_page(window, 300, 100)
    harness.wait_until(lambda: linked in session.stderr(), 5, "the link's address to be refused")
    harness.stays(lambda: not session.beacons(SITE, "/ran"), 1, "the refused addresses running nothing")
    for address in (opened, linked):
        lines = [line for line in session.stderr().splitlines() if address in line]
        check(lines == [f'Not opening "{address}" in the default browser: only http, https and mailto addresses are '
                        "handed on."], f"the program reported:\n{session.stderr()[-2000:]}")
    check(not session.launched_urls(), f"the default browser got {session.launched_urls()}")


# --- Keys ----------------------------------------------------------------------------------

KEYS_SCRIPT = """
let n = 0;
for (const area of document.querySelectorAll('textarea')) {
  const report = (kind, e) => navigator.sendBeacon(`/${kind}?` + new URLSearchParams({
      n: n++, area: area.id, key: e.key, ctrl: e.ctrlKey ? 1 : 0, value: area.value,
      start: area.selectionStart, end: area.selectionEnd}));
  area.addEventListener('keydown', e => {
    report('down', e);
    if (area.id == 'guarded' && e.ctrlKey && e.key == 'a') e.preventDefault();
  });
  area.addEventListener('keyup', e => report('up', e));
}
"""


@harness.case(hosts=[SITE])
def the_page_gets_its_keys_first(session):
    window = start(session, SITE, box(100, 100, "textarea", "id='free'") + box(300, 100, "textarea", "id='guarded'"),
                   KEYS_SCRIPT)
    seen = [0]  # beacons read so far

    def press(keys, key, ctrl):
        """Sends keys and waits for the page to see key go up; gives the keydown
        reports of key and the text area's state after it."""
        start_at = seen[0]
        window.key(keys)

        def released():
            up = [q for q in session.beacons(SITE, "/up")[start_at:] if q["key"] == key]
            return up[-1] if up else None

        state = harness.wait_until(released, 5, f"the page to see {keys} released")
        seen[0] = len(session.beacons(SITE, "/up"))
        downs = [q for q in session.beacons(SITE, "/down")
                 if q["key"] == key and q["ctrl"] == ("1" if ctrl else "0") and int(q["n"]) < int(state["n"])]
        check(downs, f"the page's keydown listener did not see {keys}")
        return state

    def expect(keys, key, ctrl, value, selection=None):
        state = press(keys, key, ctrl)
        check(state["value"] == value, f"after {keys} the text is {state['value']!r}, not {value!r}")
        if selection is not None:
            got = (int(state["start"]), int(state["end"]))
            check(got == selection, f"after {keys} the selection is {got}, not {selection}")

    click_in_page(window, 100, 100)
    for letter in "hello":
        press(letter, letter, False)
    expect("ctrl+a", "a", True, "hello", (0, 5))
    expect("ctrl+c", "c", True, "hello", (0, 5))
    expect("Delete", "Delete", False, "")
    expect("ctrl+v", "v", True, "hello")
    expect("ctrl+a", "a", True, "hello", (0, 5))
    expect("ctrl+x", "x", True, "")
    expect("ctrl+v", "v", True, "hello", (5, 5))

    # A page that takes a key for itself keeps what the key would have done.
    click_in_page(window, 300, 100)
    for letter in "hi":
        press(letter, letter, False)
    expect("ctrl+a", "a", True, "hi", (2, 2))


# --- Addresses the engine cannot show -----------------------------------------------------

@harness.case(hosts=[SITE])
def mail_links_go_to_the_mail_program(session):
    mail = "mailto:someone@site.test?subject=Hello%20there"
    session.serve(SITE, "/next", page(colour=(0x80, 0x00, 0x80)))
    window = start(session, SITE, "".join([
        box(100, 100, "a", f"href='{mail}'"),
        box(300, 100, "a", "href='foo:bar'"),
        box(500, 100, "a", "href='/next'"),
        box(700, 100, "button", "onclick=\"navigator.sendBeacon('/here?n=' + (++here))\""),
    ]), "let here = 0;")

    def still_here(n):
        click_in_page(window, 700, 100)
        session.wait_for_beacon(SITE, "/here", where=lambda query: query["n"] == str(n))

    click_in_page(window, 100, 100)
    harness.wait_until(lambda: session.launched_urls() == [mail], 5,
                       f"the mail program to get {mail} (it got {session.launched_urls()})")
    still_here(1)

    click_in_page(window, 300, 100)
    harness.wait_until(lambda: '"foo:bar"' in session.stderr(), 5,
                       f"the program to report that it refused foo:bar; stderr:\n{session.stderr()[-2000:]}")
    still_here(2)
    check(session.launched_urls() == [mail], f"the default browser got {session.launched_urls()}")

    # An ordinary link still goes on inside the viewer.
    click_in_page(window, 500, 100)
    session.server.wait_for_request(SITE, "/next", timeout=10)
    x, y = PAGE_MIDDLE
    window.wait_for_screenshot("next", lambda image: image.pixel(x, y) == (0x80, 0x00, 0x80), "the next page to show",
                               timeout=10)
    check(session.launched_urls() == [mail], f"the default browser got {session.launched_urls()}")


if __name__ == "__main__":
    harness.main()
