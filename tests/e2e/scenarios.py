"""End-to-end scenarios: the release executable under Wine, used as a person would use it.

Every click, hover and drag is real X input at the screen position the
driver reads off the program's windows; the driver only reads, except where a
step says otherwise. Run one scenario: scenarios.py NAME (CTest does, one test
per scenario).
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import shutil

from harness import (APP_TITLE, CASCADA, CHILD_CAPTION, DOUBLE_TITLE, FRAME_CAPTION, HORIZONTAL, LATER_PAGE,
                     MINIMIZAR, NEW, VERTICAL, Session, build_dir, expect, log, run_scenarios, scenario_table,
                     hold, screen_size, set_runtime_registration, wait_until, windows_path)

# How long a state is watched for what must not happen (see harness.hold):
# past the hover time after which an enabled toolbar shows its tooltip (about
# 1 s here), past the queued work that follows a completion, past a failure
# that the double reports from the program's next message on.
TOOLTIP_WATCH = 1.5
AFTERMATH_WATCH = 0.5
LATE_FAILURE_WATCH = 1.5


def rest_on_disabled_new(session, state):
    """A click on the disabled New, then the pointer resting on it; returns
    once that input has reached Wine."""
    session.click_button(NEW)
    session.wait_pointer(session.mouse.hover(session.button(state, NEW)["click"]))

scenarios, scenario = scenario_table()

BUTTONS = [(NEW, 6, "New"), (HORIZONTAL, 15, "Horizontal"), (VERTICAL, 16, "Vertical"), (CASCADA, 17, "Cascada"),
           (MINIMIZAR, 10, "Minimizar")]


def first_page(session):
    """The URL of the first navigation the double was asked for."""
    navigations = session.record_lines("navigate ")
    expect(navigations, "the double was asked for no navigation")
    return navigations[0].rsplit(" ", 1)[1]


def start_ready(session, windows=1):
    """Waits for the frame and its first browser window's page; then opens more windows."""
    session.wait_frame_shown()
    session.wait_state(lambda s: [c["caption"].startswith(DOUBLE_TITLE) for c in s["children"]] == [True],
                       "the first browser window's page")
    for _ in range(windows - 1):
        open_window(session)
    return session.state()


def open_window(session):
    """Clicks New and waits until the new window shows the later start page."""
    before = len(session.children(session.state()))
    session.click_button(NEW)
    return session.wait_state(lambda s: len(s["children"]) == before + 1 and
                              s["children"][0]["caption"] == DOUBLE_TITLE + LATER_PAGE,
                              "a new browser window on the later start page")


def check_new_window_geometry(child):
    left, top, _, _ = child["in_client"]
    cl, ct, cr, cb = child["client_screen"]
    expect((left, top) == (305, 162), f"a new window at {left},{top} of the MDI client, expected 305,162")
    expect((cr - cl, cb - ct) == (661, 331), f"a new window's client area {cr - cl}x{cb - ct}, expected 661x331")
    expect(not child["iconic"] and not child["zoomed"], "a new window is not in its normal state")


def moves_of(session, host):
    return len(session.record_lines(f"moved parent={host}"))


def check_failed_start(name, exe, expected_phrase):
    """A start that fails before the frame: the loader's box, then the frame's box, then the empty frame."""
    with Session(name, exe=exe) as session:
        first = session.wait_box()
        log(f"  first box '{first['caption']}': {first['text']!r}")
        expect(first["caption"] == "Error", f"the first box is captioned '{first['caption']}', expected 'Error'")
        expect(expected_phrase in first["text"], f"the first box does not say '{expected_phrase}'")
        expect(first["icon"], "the loader's box shows no error icon")
        expect("frame" not in session.state(), "the frame exists before the loader's box is answered")
        session.screen.shot("loader-box")
        session.click_ok(first)

        second = session.wait_box()
        log(f"  second box '{second['caption']}'")
        expect(second["caption"] == APP_TITLE, f"the frame's box is captioned '{second['caption']}'")
        expect(second["text"] == first["text"], "the frame's box does not repeat the loader's text")
        expect(not second["icon"] and second["buttons"] == ["OK"], f"not a plain box: {second}")
        left, top, right, bottom = second["screen"]
        width, height = screen_size()  # the desktop's, which is the X screen's
        expect(abs((left + right) - width) <= 2 and abs((top + bottom) - height) <= 2,
               f"the frame's box is not centred on the screen: {second['screen']}")
        expect(not session.frame()["visible"], "the frame came up before its box")
        session.click_ok(second)

        state = session.wait_frame_shown()
        expect(not state["toolbar"]["enabled"], "the toolbar is enabled after a failed start")
        rest_on_disabled_new(session, state)

        def quiet():
            state = session.state()
            expect(not state["children"], "New opened a window after a failed start")
            expect(not state["tooltips"], f"a disabled toolbar showed a tooltip: {state['tooltips']}")
            return state

        state = hold(quiet, TOOLTIP_WATCH)
        expect(not state["boxes"] and state["running"], "the program is not quietly running after its boxes")
        session.park_mouse()
        session.screen.shot()
        session.finish(double_loaded=False)


def copy_program(name, with_library=None):
    """The release executable alone in a fresh folder, or beside the given loader library."""
    folder = build_dir() / "e2e" / f"{name}-app"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy2(build_dir() / "bin" / "Zafirel.exe", folder)
    if with_library:
        shutil.copy2(with_library, folder / "WebView2Loader.dll")
    return folder


# ---------------------------------------------------------------------------


@scenario
def happy_start():
    with Session("happy_start") as session:
        state = start_ready(session)
        frame = session.frame(state)
        expect(frame["caption"] == FRAME_CAPTION, f"frame captioned '{frame['caption']}'")
        expect(frame["zoomed"], "the frame is not maximised")
        toolbar = state["toolbar"]
        expect(toolbar["enabled"], "the toolbar is disabled with the runtime ready")
        buttons = toolbar["buttons"]
        expect(len(buttons) == 10, f"{len(buttons)} toolbar buttons, expected 10")
        expect([b["separator"] for b in buttons] == [False, True] * 5, "buttons and separators out of order")
        expect([buttons[i]["image"] for i, _, _ in BUTTONS] == [image for _, image, _ in BUTTONS],
               "the buttons show the wrong images")

        (child,) = state["children"]
        check_new_window_geometry(child)
        page = first_page(session)
        expect(page.startswith("https://") and page.endswith("/index.html") and page != LATER_PAGE,
               f"the first window opened {page}")
        expect(child["caption"] == DOUBLE_TITLE + page, f"the first window is captioned '{child['caption']}'")
        expect(not state["boxes"], f"a message box on a good start: {state['boxes']}")

        (environment,) = session.record_lines("environment ")
        profile = windows_path(session.exe.parent) + "\\CustomCache"
        expect(f" userdata={profile} " in environment + " ", f"the profile folder given: {environment}")
        session.park_mouse()
        session.screen.shot()
        session.finish()


@scenario
def toolbar_states():
    """Disabled until the runtime is ready (a slow double): no click, no tooltip, and it looks different."""
    with Session("toolbar_states", script="delay-ms=5000") as session:
        state = session.wait_frame_shown()
        toolbar = state["toolbar"]
        expect(not toolbar["enabled"], "the toolbar is enabled before the runtime is ready")
        session.park_mouse()
        disabled = session.screen.shot("disabled")
        expect(not session.state()["toolbar"]["enabled"], "the runtime got ready during the screenshot")
        rest_on_disabled_new(session, state)

        def quiet():
            state = session.state()
            expect(not state["toolbar"]["enabled"], "the runtime got ready too early for this check")
            expect(not state["children"], "a click on the disabled New opened a window")
            expect(not state["tooltips"], f"the disabled toolbar showed a tooltip: {state['tooltips']}")
            return state

        hold(quiet, TOOLTIP_WATCH)

        session.park_mouse()
        state = session.wait_state(lambda s: s["toolbar"]["enabled"] and s["children"], "the runtime to be ready")
        expect(len(state["children"]) == 1, "the earlier click on the disabled New opened a window after all")
        session.wait_state(lambda s: s["children"][0]["caption"].startswith(DOUBLE_TITLE), "the first page", 30)
        enabled = session.screen.shot("enabled")
        rect = state["toolbar"]["screen"]
        offset = session.mouse.offset
        differing = session.screen.differing_pixels(session.screen.crop(disabled, rect, "toolbar-disabled", offset),
                                                    session.screen.crop(enabled, rect, "toolbar-enabled", offset))
        log(f"  toolbar pictures differ in {differing} pixels")
        expect(differing > 50, "the toolbar looks the same disabled and enabled")
        session.finish()


@scenario
def new_windows():
    with Session("new_windows") as session:
        start_ready(session)
        for count in range(2, 5):
            state = open_window(session)
            expect(len(state["children"]) == count, f"{len(state['children'])} windows after {count - 1} New")
            check_new_window_geometry(state["children"][0])
        pages = [line.rsplit(" ", 1)[1] for line in session.record_lines("navigate ")]
        expect(pages[1:] == [LATER_PAGE] * 3 and pages[0] != LATER_PAGE, f"pages opened: {pages}")
        session.park_mouse()
        session.screen.shot()
        session.finish()


@scenario
def tooltips():
    with Session("tooltips") as session:
        state = start_ready(session)
        for index, _, text in BUTTONS:
            session.park_mouse()
            session.wait_state(lambda s: not s["tooltips"], "the last tooltip to go", 5)
            session.mouse.hover(session.button(state, index)["click"])
            shown = session.wait_state(lambda s: s["tooltips"], f"the tooltip of {text}", 5)["tooltips"]
            expect([t["text"] for t in shown] == [text], f"hovering {text} shows {[t['text'] for t in shown]}")
            if index == NEW:
                session.screen.shot("new")
        session.park_mouse()
        session.finish()


@scenario
def drag():
    with Session("drag") as session:
        (child,) = start_ready(session)["children"]
        host = child["host"]
        moves_before = moves_of(session, host)
        points = session.points(child["hwnd"])
        start = points["drag"]
        session.mouse.drag(start, (start[0] - 200, start[1] - 120))
        state = session.wait_state(lambda s: s["children"][0]["in_client"][:2] != child["in_client"][:2],
                                   "the window to move")
        moved = state["children"][0]
        expect(moved["in_client"][:2] == [105, 42], f"dragged by -200,-120 the window is at {moved['in_client']}")
        wait_until(lambda: moves_of(session, host) > moves_before, "the web view to be told of the move", 5)
        log(f"  web view told of {moves_of(session, host) - moves_before} moves")
        session.park_mouse()
        session.screen.shot()
        session.finish()


def tiles(state):
    return [c["in_client"] for c in state["children"]]


def fills_evenly(spans, length):
    """Equal spans side by side from 0, the remainder of the division left over at the end."""
    sizes = {end - start for start, end in spans}
    (size,) = sizes if len(sizes) == 1 else (None,)
    return (size == length // len(spans) and spans[0][0] == 0 and
            all(a[1] == b[0] for a, b in zip(spans, spans[1:])))


def client_size(state):
    left, top, right, bottom = state["mdiclient"]["client_screen"]
    return right - left, bottom - top


@scenario
def arrange():
    with Session("arrange") as session:
        start_ready(session, windows=3)
        width, height = client_size(session.state())

        session.click_button(HORIZONTAL)
        state = session.wait_state(lambda s: len({r[1] for r in tiles(s)}) == 3, "three rows")
        rows = sorted(tiles(state), key=lambda r: r[1])
        expect(all(r[0] == 0 and r[2] == width for r in rows), f"rows do not span the width {width}: {rows}")
        expect(fills_evenly([(r[1], r[3]) for r in rows], height), f"rows do not share the height {height}: {rows}")
        session.park_mouse()
        session.screen.shot("horizontal")

        session.click_button(VERTICAL)
        state = session.wait_state(lambda s: len({r[0] for r in tiles(s)}) == 3, "three columns")
        columns = sorted(tiles(state), key=lambda r: r[0])
        expect(all(c[1] == 0 and c[3] == height for c in columns), f"columns do not span the height: {columns}")
        expect(fills_evenly([(c[0], c[2]) for c in columns], width), f"columns do not share the width: {columns}")
        session.park_mouse()
        session.screen.shot("vertical")

        session.click_button(CASCADA)
        state = session.wait_state(lambda s: len({r[0] for r in tiles(s)}) == 3 and
                                   len({(r[2] - r[0], r[3] - r[1]) for r in tiles(s)}) == 1, "a cascade")
        steps = sorted(tiles(state))
        offsets = {(b[0] - a[0], b[1] - a[1]) for a, b in zip(steps, steps[1:])}
        expect(len(offsets) == 1 and all(dx > 0 and dx == dy for dx, dy in offsets),
               f"not equal diagonal steps: {steps}")
        session.park_mouse()
        session.screen.shot("cascada")

        session.click_button(MINIMIZAR)
        state = session.wait_state(lambda s: all(c["iconic"] for c in s["children"]), "every window minimised")
        expect(len(state["children"]) == 3, "minimising lost a window")
        session.park_mouse()
        session.screen.shot("minimizar")

        session.click_button(HORIZONTAL)
        state = session.wait_state(lambda s: not any(c["iconic"] for c in s["children"]) and
                                   len({r[1] for r in tiles(s)}) == 3, "minimised windows restored and tiled")
        session.finish()


@scenario
def close_windows():
    """Close box of one window, of one still creating its web view, of all; then New again."""
    with Session("close_windows", script="delay-ms=1500") as session:
        start_ready(session, windows=2)

        state = session.state()
        victim = state["children"][0]  # the one on top: both lie at the same place
        session.mouse.click(session.points(victim["hwnd"])["close"])
        state = session.wait_child_count(1)
        expect(victim["hwnd"] not in [c["hwnd"] for c in state["children"]], "the closed window is still there")
        wait_until(lambda: session.record_lines(f"close parent={victim['host']}"), "its web view to be closed", 5)

        # Closed while the double is still creating its web view (1.5 s).
        session.click_button(NEW)
        state = session.wait_child_count(2)
        creating = state["children"][0]
        expect(creating["caption"] == CHILD_CAPTION, f"the new window already shows '{creating['caption']}'")
        session.mouse.click(session.points(creating["hwnd"])["close"])
        session.wait_child_count(1, timeout=1.0)  # at once, not after the creation
        done = wait_until(lambda: session.record_lines(f"controller-done parent={creating['host']}"),
                          "the late completion", 10)
        log(f"  late completion: {done[0]}")
        expect(not done[0].endswith("hr=0x00000000"), "the double completed a creation for a window that is gone")

        def quiet():
            state = session.state()
            expect(not state["boxes"], f"a box after closing a window during creation: {state['boxes']}")
            expect(not session.record_lines(f"navigate parent={creating['host']}"), "a closed window navigated")
            return state

        state = hold(quiet, AFTERMATH_WATCH)

        for count in range(len(state["children"]), 0, -1):
            top = session.wait_child_count(count)["children"][0]
            session.mouse.click(session.points(top["hwnd"])["close"])
        state = session.wait_child_count(0)
        expect(state["toolbar"]["enabled"], "closing every window disabled the toolbar")
        session.park_mouse()
        session.screen.shot("none-left")

        state = open_window(session)
        expect(len(state["children"]) == 1, "New after closing all did not open exactly one window")
        session.park_mouse()
        session.screen.shot()
        session.finish()


@scenario
def runtime_missing():
    set_runtime_registration(False)
    try:
        check_failed_start("runtime_missing", None, "The Microsoft Edge WebView2 Runtime is not installed")
    finally:
        set_runtime_registration(True)


@scenario
def library_missing():
    folder = copy_program("library_missing")
    check_failed_start("library_missing", folder / "Zafirel.exe",
                       f"was not found: {windows_path(folder)}\\WebView2Loader.dll")


@scenario
def library_x64():
    folder = copy_program("library_x64", build_dir() / "bin" / "fixtures" / "x64" / "WebView2Loader.dll")
    check_failed_start("library_x64", folder / "Zafirel.exe", "64-bit")


@scenario
def environment_fails_late():
    """Reported after the frame is up: nobody shows it, and the toolbar stays disabled."""
    with Session("environment_fails_late", script="environment=fail-late:0x80004005") as session:
        session.wait_frame_shown()
        # The double fails the request from the program's next message on.
        wait_until(lambda: session.record_lines("environment "), "the environment request", 5)

        def quiet():
            state = session.state()
            expect(not state["boxes"], f"a box for a late failure: {state['boxes']}")
            expect(not state["toolbar"]["enabled"] and not state["children"], "the failed runtime opened a window")
            return state

        state = hold(quiet, LATE_FAILURE_WATCH)
        session.click_button(NEW)
        session.wait_pointer(session.button(state, NEW)["click"])
        hold(lambda: not session.state()["children"], AFTERMATH_WATCH, "New opened a window without a runtime")
        session.park_mouse()
        session.screen.shot()
        session.finish()


@scenario
def controller_fails():
    """The web view cannot be created: one plain box with the text, the window stays, New still works."""
    with Session("controller_fails", script="controller=fail-late:0x80004005") as session:
        box = session.wait_box()
        log(f"  box '{box['caption']}': {box['text']!r}")
        expect(box["caption"] == APP_TITLE and not box["icon"] and box["buttons"] == ["OK"], f"not a plain box: {box}")
        expect("0x80004005" in box["text"].lower(), "the box does not give the runtime's code")
        session.screen.shot("box")
        session.click_ok(box)  # until the box is gone
        state = hold(lambda: (lambda s: s if not s["boxes"] else None)(session.state()), AFTERMATH_WATCH,
                     "a second box for one failure")
        expect([c["caption"] for c in state["children"]] == [CHILD_CAPTION], "the failed window did not stay")
        expect(state["toolbar"]["enabled"], "the toolbar is disabled after a window's failure")

        session.click_button(NEW)
        session.click_ok(session.wait_box())
        state = session.wait_child_count(2)
        expect(session.record_lines("controller parent=")[1:] != [], "New asked for no second web view")
        session.park_mouse()
        session.screen.shot()
        session.finish()


if __name__ == "__main__":
    sys.exit(run_scenarios(scenarios, sys.argv))
