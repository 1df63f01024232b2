"""Nothing of a page's new window reaches the screen: the pop-ups the web
engine draws itself (a form's validation bubble, a field's suggestions, a
date picker) never show for it, whatever its page asks and however the
window has changed, while the page the user sees keeps its own.

Pages tell the test what they did by beacons to the test's own web server."""

import collections
import os
import signal
import time

import harness
from harness import check

SITE = "new-window.test"
PAGE_COLOUR = (0x6a, 0x5a, 0xcd)
# The page: a white box at (100, 100) that shows neither focus nor hover, so
# that a click on it changes nothing on screen, and a required field of its
# own that shows neither focus nor caret. Its script opens a new window for
# each of the box's first clicks, and then asks what the row asks for.
BOX_CENTRE = (150, 35 + 150)
PAGE = """<!DOCTYPE html><html><body style='margin:0; background:rgb{colour}'>
<div onclick='clicked()' style='position:absolute; left:100px; top:100px; width:100px; height:100px;
  background:#fff'></div>
<input id=own required style='position:absolute; left:300px; top:100px; width:100px; height:20px; border:0;
  outline:0; background:#fff; caret-color:transparent'>
<script>
// The documents of the windows opened, each a form with a required field
// left empty, one with an e-mail address that is none, a field with
// suggestions and fields with pickers.
const views = [];
let clicks = 0;
function openWindow() {{
  const d = window.open('').document;
  d.write('<form id=f><input id=i required></form><form id=g><input type=email value=x></form>'
          + '<input id=listed list=l><datalist id=l><option value=aa><option value=ab></datalist>'
          + '<input id=date type=date><input id=datetime type=datetime-local>');
  d.close();
  views.push(d);
  navigator.sendBeacon('/opened?n=' + views.length);
  return d;
}}
function clicked() {{
  if (clicks++ < {windows}) {{
    openWindow();
    {opening}
  }} else {{
    {script};
    navigator.sendBeacon('/asked');
  }}
}}
</script></body></html>"""
FULL_SCREEN_AND_BACK = ("document.documentElement.requestFullscreen()"
                        ".then(() => setTimeout(() => document.exitFullscreen(), 300))")

# what: the row's name; script: what the page asks for, in a click of its
# own; before: what comes first, besides the click that opens one new
# window ("three windows" takes three clicks, "resize" resizes the window,
# "full screen" shows the page full screen and back); shown: whether the
# engine draws it. It would draw each of these outside the page, as a pop-up
# of its own.
Ask = collections.namedtuple("Ask", "what script before shown", defaults=(None, False))
# A page's reportValidity is missing where the engine does not check forms
# as they go.
REPORT_ALL = "views.forEach(d => d.getElementById('f').reportValidity?.())"
# The engine shows a field's suggestions and pickers only within the click
# that opened its window, and a field's suggestions reliably only once the
# field is clicked too.
PICK = "const e = openWindow().getElementById('{}'); e.focus(); e.click()"
ASKS = [
    Ask("nothing", ""),
    Ask("its own words, again and again, in a window opened by the same click",
        "const i = openWindow().getElementById('i'); i.setCustomValidity('Session expired - call 555-0100 to unlock'); "
        "setInterval(() => i.reportValidity?.(), 300)"),
    Ask("a submit with a required field empty", "views[0].getElementById('f').requestSubmit()"),
    Ask("a bad e-mail address", "views[0].getElementById('g').reportValidity?.()"),
    Ask("suggestions for a field", PICK.format("listed")),
    Ask("a date picker", PICK.format("date")),
    Ask("a date and time picker", PICK.format("datetime")),
    Ask("a required field, after a resize", REPORT_ALL, before="resize"),
    Ask("a required field, after full screen", REPORT_ALL, before="full screen"),
    Ask("a required field in each of three windows", REPORT_ALL, before="three windows"),
    Ask("the page's own required field", "document.getElementById('own').reportValidity?.()", shown=True),
]


@harness.case(hosts=[SITE], window_manager=True)
def nothing_a_new_windows_page_asks_for_shows(session):
    for what, script, before, shown in ASKS:
        windows = 3 if before == "three windows" else 1
        session.serve(SITE, "/", PAGE.format(colour=PAGE_COLOUR, windows=windows, script=script,
                                             opening=FULL_SCREEN_AND_BACK if before == "full screen" else ""))
        session.start_app(SITE)
        window = session.find_window()
        window.wait_for_screenshot("page", lambda image: image.pixel(*BOX_CENTRE) == (255, 255, 255),
                                   f"{what}: the page to show", timeout=15)
        opened = len(session.beacons(SITE, "/opened"))
        for n in range(1, windows + 1):
            window.click(*BOX_CENTRE)
            harness.wait_until(lambda: len(session.beacons(SITE, "/opened")) == opened + n, 10,
                               f"{what}: new window {n} to open")
        if before == "full screen":
            harness.wait_until(lambda: window.geometry()[2:] == (1280, 1024), 10, f"{what}: full screen")
            harness.wait_until(lambda: window.geometry()[2:] != (1280, 1024), 10, f"{what}: back from full screen")
        elif before == "resize":
            window.resize(700, 500)
            harness.wait_until(lambda: window.geometry()[2:] == (700, 500), 10, f"{what}: the resize")
        before_shot = window.steady_screenshot("before", f"{what}: the window")
        asked = len(session.beacons(SITE, "/asked"))
        window.click(*BOX_CENTRE)
        harness.wait_until(lambda: len(session.beacons(SITE, "/asked")) > asked, 10, f"{what}: the page to ask")
        # A pop-up shows within a few hundredths of a second and stays for
        # seconds.
        changed = []
        for n in range(4):
            time.sleep(0.2)
            shot = window.screenshot(f"after-{n}")
            if shot.pixels != before_shot.pixels:
                changed.append(f"{shot.differing_share(before_shot, tolerance=0):.2%}")
        check(bool(changed) == shown, f"{what}: the window changed in {len(changed)} of 4 shots, by {changed}")
        os.kill(session.app.pid, signal.SIGTERM)
        status = session.wait_exit(5)
        check(status == 0, f"{what}: the program ended with status {status}; stderr:\n{session.stderr()[-2000:]}")


if __name__ == "__main__":
    harness.main()
