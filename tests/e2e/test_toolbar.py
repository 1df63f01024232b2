"""The toolbar above the page: its pictures, the "?" button, the separator,
the tooltips, and the pictures the buttons show while pressed."""

import os
import subprocess
import tempfile

import harness
from harness import TestFailure, check

SITE = "site.test"
PAGE_COLOUR = (0x8b, 0x45, 0x13)  # a brown no theme uses
PAGE = f"""<!DOCTYPE html>
<html><body style="margin:0; background:#{''.join(f'{c:02x}' for c in PAGE_COLOUR)}"></body></html>
"""
WIDTH, HEIGHT = 1020, 677  # the window's size on a first start

# name: (left, top, width, height, picture, pushed picture, tooltip)
BUTTONS = {
    "back": (9, 6, 27, 23, "NavBackButton.png", "NavBackButtonPushed2.png", "Show the previous page"),
    "forward": (35, 6, 27, 23, "NavForwardButton2.png", "NavForwardButtonPushed2.png", "Show the next page"),
    "home": (68, 6, 28, 23, "ToolbarHomepageButton.png", "ToolbarHomepageButtonPushed.png", "Go to the home page"),
}
# A point of the toolbar that no control covers.
PLAIN_TOOLBAR = (200, 15)


def start(session):
    session.serve(SITE, "/", PAGE)
    session.start_app(SITE)
    window = session.find_window()
    shot = window.wait_for_screenshot("start", lambda image: image.pixel(WIDTH // 2, HEIGHT // 2) == PAGE_COLOUR,
                                      "the page's colour to show")
    return window, shot


def is_page(pixel):
    return all(abs(pixel[c] - PAGE_COLOUR[c]) <= 2 for c in range(3))


def picture(session, name, background):
    return harness.Image(os.path.join(session.bundle, "Contents", "Resources", name), background)


def region(shot, button):
    left, top, width, height = BUTTONS[button][:4]
    return shot.crop(left, top, width, height)


@harness.case(hosts=[SITE])
def shows_the_toolbar_above_the_page(session):
    window, shot = start(session)
    check(window.geometry()[2:] == (WIDTH, HEIGHT), f"the window is {window.geometry()[2:]}, not {WIDTH}x{HEIGHT}")
    background = shot.pixel(*PLAIN_TOOLBAR)
    check(not is_page(background), f"the toolbar shows the page's colour {background}")

    # Each picture, with the toolbar's background through its transparent
    # corners. The forward picture's first column lies under the back
    # picture's last one, hence the small allowance.
    for button, (left, top, width, height, normal, _, _) in BUTTONS.items():
        expected = picture(session, normal, background)
        check((expected.width, expected.height) == (width, height),
              f"the {button} picture is {expected.width}x{expected.height}, not {width}x{height}")
        share = region(shot, button).differing_share(expected)
        check(share < 0.05, f"the {button} button's rectangle {width}x{height}+{left}+{top} differs from {normal} "
                            f"in {share:.0%} of its pixels")

    # The "?" button: 25 pixels wide from 35 pixels before the right edge,
    # with its border at both ends and a dark glyph between, on the plain
    # toolbar to its left and right.
    about_left, row = WIDTH - 35, 16
    check(shot.pixel(about_left - 4, row) == background and shot.pixel(about_left + 29, row) == background,
          f"no plain toolbar around the \"?\" button at x {about_left}: "
          f"{[shot.pixel(x, row) for x in range(about_left - 4, about_left + 30)]}")
    for edge in (about_left, about_left + 24):
        check(sum(shot.pixel(edge, row)) < sum(background) - 60,
              f"no border of the \"?\" button at x {edge}, y {row}: {shot.pixel(edge, row)}")
    glyph = shot.crop(about_left + 2, 9, 21, 15)
    check(min(sum(glyph.pixel(x, y)) for x in range(glyph.width) for y in range(glyph.height)) < 3 * 128,
          "the \"?\" button shows no dark glyph")

    # The separator: a line across the whole width, between the toolbar and
    # the page, which starts below it.
    for x in (0, WIDTH // 2, WIDTH - 1):
        for y in (33, 34):
            pixel = shot.pixel(x, y)
            check(pixel != background and not is_page(pixel) and sum(pixel) < sum(background),
                  f"no separator line at {x}, {y}: {pixel}")
        check(shot.pixel(x, 32) == background, f"the toolbar does not reach down to the separator at x {x}")
    page = shot.crop(0, 36, WIDTH, HEIGHT - 36)
    check(page.share_of(PAGE_COLOUR, tolerance=2) == 1.0,
          f"the page's colour fills only {page.share_of(PAGE_COLOUR, tolerance=2):.0%} of the window below y 36")


def text_box(image, threshold=128):
    """The light pixels (a tooltip's text) inside their bounding box, as
    (width, height, rows of booleans); None when there are none."""
    lit = [[sum(image.pixel(x, y)) > 3 * threshold for x in range(image.width)] for y in range(image.height)]
    rows = [y for y in range(image.height) if any(lit[y])]
    columns = [x for x in range(image.width) if any(lit[y][x] for y in rows)]
    if not rows:
        return None
    return (columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1,
            [line[columns[0]:columns[-1] + 1] for line in lit[rows[0]:rows[-1] + 1]])


def rendered_text(text, folder):
    """text as GTK draws a label without settings of its own: Pango with the
    default "Sans 10" at 96 dpi and full hinting, light on dark."""
    path = os.path.join(folder, "expected-tooltip.png")
    subprocess.run(["pango-view", "--font", "Sans 10", "--dpi", "96", "--hinting", "full", "--margin", "0",
                    "--background", "black", "--foreground", "white", "-q", "-o", path, "--text", text],
                   check=True, capture_output=True, timeout=20)
    return text_box(harness.Image(path))


def text_mismatch(seen, expected):
    """The share of the expected text's box that the seen text does not
    match; 1 when the boxes' sizes differ by more than a pixel."""
    if seen is None or abs(seen[0] - expected[0]) > 1 or abs(seen[1] - expected[1]) > 1:
        return 1.0
    width, height = min(seen[0], expected[0]), min(seen[1], expected[1])
    wrong = sum(1 for y in range(height) for x in range(width) if seen[2][y][x] != expected[2][y][x])
    return wrong / (width * height)


@harness.case(hosts=[SITE])
def shows_each_buttons_tooltip(session):
    # A tooltip is a window of the program's own that bypasses the window
    # manager (override-redirect) and shows up while the pointer rests on the
    # control. Its text is compared with the same words drawn by Pango as GTK
    # draws them: reading it back (OCR, accessibility) would need far more
    # machinery, and texts of other lengths or words do not match.
    window, _ = start(session)
    about_tooltip = (WIDTH - 35 + 12, 16, "About this app")
    hovered = [(left + width // 2, top + height // 2, tooltip)
               for left, top, width, height, _, _, tooltip in BUTTONS.values()] + [about_tooltip]
    with tempfile.TemporaryDirectory() as folder:
        for x, y, tooltip in hovered:
            expected = rendered_text(tooltip, folder)
            window.mouse_move(x, y)
            seen = {}

            def shows_the_tooltip():
                popups = [w for w in session.visible_windows() if w.id != window.id and w.override_redirect()]
                seen["tooltip"] = bool(popups)
                if not popups:
                    return False
                left, top, width, height = popups[0].geometry()
                # The tooltip sits next to the pointer.
                check(abs(left + width / 2 - (window.geometry()[0] + x)) < width
                      and 0 < top - (window.geometry()[1] + y) < 60,
                      f"the tooltip at {width}x{height}+{left}+{top} is far from the pointer")
                seen["text"] = text_box(session.screenshot("tooltip", crop=(left, top, width, height)))
                return text_mismatch(seen["text"], expected) < 0.05

            def what():
                text = seen.get("text")
                return (f"a tooltip {tooltip!r} on hovering {x}, {y} (its text is {expected[0]}x{expected[1]} "
                        f"pixels; seen: {'no tooltip' if not seen.get('tooltip') else 'no text' if text is None else f'{text[0]}x{text[1]}'})")

            try:
                harness.wait_until(shows_the_tooltip, 5, what)
            except TestFailure:
                session.keep(getattr(session, "last_screenshot", ""), f"tooltip-for-{x}-{y}.png")
                raise
        # Away from the controls, the tooltip goes.
        window.mouse_move(*PLAIN_TOOLBAR)
        harness.wait_until(lambda: not [w for w in session.visible_windows() if w.override_redirect()], 5,
                           "the tooltip to go when the pointer left the buttons")


@harness.case(hosts=[SITE])
def shows_the_pushed_pictures_while_pressed(session):
    window, shot = start(session)
    background = shot.pixel(*PLAIN_TOOLBAR)
    for button, (left, top, width, height, normal, pushed, _) in BUTTONS.items():
        normal_picture = picture(session, normal, background)
        pushed_picture = picture(session, pushed, background)
        check(pushed_picture.brightness() < normal_picture.brightness() - 5,
              f"{pushed} is not darker than {normal}")
        x, y = left + width // 2, top + height // 2

        window.mouse_down(x, y)
        try:
            held = window.wait_for_screenshot(
                f"{button}-pressed", lambda image: region(image, button).differing_share(pushed_picture) < 0.05,
                f"the {button} button to show {pushed} while pressed", timeout=5)
        finally:
            window.mouse_up(x, y)
        check(region(held, button).brightness() < region(shot, button).brightness() - 5,
              f"the pressed {button} button is not darker than the normal one")
        window.wait_for_screenshot(
            f"{button}-released", lambda image: region(image, button).differing_share(normal_picture) < 0.05,
            f"the {button} button to show {normal} again once released", timeout=5)


if __name__ == "__main__":
    harness.main()
