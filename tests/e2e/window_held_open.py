"""Not a test by itself: test_harness.py runs this script and kills it while
the program's window shows. It starts the program, says "window shown" once
the page has been asked for, and waits for an end that never comes by
itself."""

import harness

SITE = "site.test"


@harness.case(hosts=[SITE])
def holds_the_window_open(session):
    session.serve(SITE, "/", "<!DOCTYPE html><html><body>held open</body></html>")
    session.start_app(SITE)
    session.find_window()
    session.server.wait_for_request(SITE, "/")
    print("window shown", flush=True)
    session.wait_exit(timeout=harness.remaining())


if __name__ == "__main__":
    harness.main()
