"""The program shows its site in a window and ends cleanly when the window is
closed."""

import harness
from harness import check

SITE = "site.test"
PAGE_COLOUR = (0x2e, 0x8b, 0x57)  # a green no theme uses
PAGE = f"""<!DOCTYPE html>
<html><head><title>Smoke</title></head>
<body style="margin:0; background:#{''.join(f'{c:02x}' for c in PAGE_COLOUR)}"><p>Hello</p></body></html>
"""


@harness.case(hosts=[SITE], window_manager=True)
def shows_the_site_and_closes(session):
    session.serve(SITE, "/", PAGE)
    session.start_app(SITE)

    window = session.find_window()
    request = session.server.wait_for_request(SITE, "/")
    check(request.method == "GET", f"the page was asked for with {request.method}")
    check(window.title() == SITE, f"the window is titled {window.title()!r}")

    # The page is drawn some time after it arrives.
    shot = harness.wait_until(
        lambda: (lambda image: image if image.share_of(PAGE_COLOUR) > 0.3 else None)(window.screenshot("smoke")),
        30, "the page's colour to fill the window")
    check(shot.distinct_colours() > 2, "the window shows nothing but the page's colour: no toolbar")
    # The hidden second viewer only takes new-window requests: one page, one
    # web process.
    web = [n for n in harness.session_processes(session.app.pid) if n == "WebKitWebProces"]
    check(len(web) == 1, f"the program runs {len(web)} web processes, not one")

    window.close()
    status = session.wait_exit()
    check(status == 0, f"the program ended with status {status}; stderr:\n{session.stderr()}")


if __name__ == "__main__":
    harness.main()
