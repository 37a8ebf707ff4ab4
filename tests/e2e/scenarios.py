"""End-to-end scenarios: the release executable under Wine, used as a person would use it.

Every click, hover and drag is real X input at the screen position the
driver reads off the program's windows; the driver only reads, except where a
step says otherwise. Run one scenario: scenarios.py NAME (CTest does, one test
per scenario).
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import shutil

from harness import (APP_TITLE, CASCADA, CHILD_CAPTION, DOUBLE_TITLE, FIRST_PAGE, FRAME_CAPTION, HORIZONTAL,
                     LATER_PAGE, MINIMIZAR, NEW, VERTICAL, Failure, Session, build_dir, expect, hold, log, run_scenarios,
                     runtime_unregistered, scenario_table, wait_until, windows_path)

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


def check_failed_start(name, exe, expected_phrase, needs_runtime=True):
    """A start that fails before the frame: the loader's box, then the frame's box, then the empty frame."""
    with Session(name, exe=exe, needs_runtime=needs_runtime) as session:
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
        width, height = session.screen_size()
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
        expect(page == FIRST_PAGE, f"the first window opened {page}, expected {FIRST_PAGE}")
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
        offset = session.screen.offset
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


def rows_across(width, height, count=3):
    """`count` rows, each the width of the client area, sharing its height."""
    def holds(rects):
        rows = sorted(rects, key=lambda r: r[1])
        return (len({r[1] for r in rows}) == count and all(r[0] == 0 and r[2] == width for r in rows) and
                fills_evenly([(r[1], r[3]) for r in rows], height))
    return holds


def columns_across(width, height):
    """Three columns, each the height of the client area, sharing its width."""
    def holds(rects):
        columns = sorted(rects, key=lambda r: r[0])
        return (len({c[0] for c in columns}) == 3 and all(c[1] == 0 and c[3] == height for c in columns) and
                fills_evenly([(c[0], c[2]) for c in columns], width))
    return holds


def cascaded(rects):
    """Windows of one size, each stepped down and right from the one before by the same diagonal step."""
    steps = sorted(rects)
    offsets = {(b[0] - a[0], b[1] - a[1]) for a, b in zip(steps, steps[1:])}
    return (len({(r[2] - r[0], r[3] - r[1]) for r in steps}) == 1 and len(offsets) == 1 and
            all(dx > 0 and dx == dy for dx, dy in offsets))


def wait_arranged(session, holds, what, timeout=20.0):
    """The first state whose windows are arranged as holds(rects) says, and still are on the next read.
    The frame moves its windows one at a time: a read between two moves can show three rows with a
    window still at its old place, or the layout before the click, which may already look arranged."""
    last = {"rects": None}

    def arranged():
        state = session.state()
        rects = tiles(state)
        steady = holds(rects) and rects == last["rects"]
        last["rects"] = rects
        return state if steady else None

    try:
        return wait_until(arranged, what, timeout)
    except Failure as failure:
        raise Failure(f"{failure}; the windows were last at {last['rects']}")


@scenario
def arrange():
    with Session("arrange") as session:
        start_ready(session, windows=3)
        width, height = client_size(session.state())

        session.click_button(HORIZONTAL)
        wait_arranged(session, rows_across(width, height), f"three rows across the client area {width}x{height}")
        session.park_mouse()
        session.screen.shot("horizontal")

        session.click_button(VERTICAL)
        wait_arranged(session, columns_across(width, height),
                      f"three columns across the client area {width}x{height}")
        session.park_mouse()
        session.screen.shot("vertical")

        session.click_button(CASCADA)
        wait_arranged(session, cascaded, "a cascade: one size, equal diagonal steps")
        session.park_mouse()
        session.screen.shot("cascada")

        session.click_button(MINIMIZAR)
        state = session.wait_state(lambda s: all(c["iconic"] for c in s["children"]), "every window minimised")
        expect(len(state["children"]) == 3, "minimising lost a window")
        session.park_mouse()
        session.screen.shot("minimizar")

        session.click_button(HORIZONTAL)
        wait_arranged(session, rows_across(width, height), "minimised windows restored and tiled")
        # Restored one after another, the windows leave the focus in the page of the one that ends up active.
        session.wait_state(lambda s: focus_in_active(s, "view"), "the focus in the active window's page", 5)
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
    with runtime_unregistered():
        check_failed_start("runtime_missing", None, "The Microsoft Edge WebView2 Runtime is not installed",
                           needs_runtime=False)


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


# ---------------------------------------------------------------------------
# The page is a window of another thread (of another process with the real
# runtime): keys and clicks in it never pass through the program's loop.

NO_WINDOW = "00000000"


def quiet_screen(session):
    """The pointer away from the toolbar and its tooltip gone, for a screenshot."""
    session.park_mouse()
    session.wait_state(lambda s: not s["tooltips"], "the toolbar's tooltip to go", 5)


def zorder(state):
    return [c["hwnd"] for c in state["children"]]


def child_by_hwnd(state, hwnd):
    return next((c for c in state["children"] if c["hwnd"] == hwnd), None)


def focus_in_active(state, where):
    """The active browser window is on top, and the focus is in its page ("view") or its host."""
    children = state["children"]
    return (children and state["mdiclient"]["active_child"] == children[0]["hwnd"] and
            children[0][where] != NO_WINDOW and state["frame"].get("focus") == children[0][where])


def permutation(before, after):
    """Where each window of `after` stood in `before`."""
    return [before.index(hwnd) for hwnd in after]


def cycle_keys(session, where):
    """Ctrl+F6 and Ctrl+Shift+F6 with the focus in the active window's `where`; how each reordered the windows."""
    moves = {}
    state = session.wait_state(lambda s: focus_in_active(s, where), f"the focus in the active window's {where}")
    for keys in ("ctrl+F6", "ctrl+shift+F6"):
        before = zorder(state)
        session.press(keys)
        # The same windows in another order: a state read while the windows are being reordered may miss one.
        state = session.wait_state(lambda s: zorder(s) != before and sorted(zorder(s)) == sorted(before) and
                                   focus_in_active(s, where),
                                   f"{keys} to activate another window, the focus in its {where}")
        moves[keys] = permutation(before, zorder(state))
        log(f"  {keys} with the focus in the {where}: {moves[keys]}")
    return moves


@scenario
def mdi_keys():
    """Ctrl+F6, Ctrl+Shift+F6 and Ctrl+F4 typed into a page do what they do outside it; Ctrl+C stays the page's."""
    # Outside a page: windows whose web view could not be created keep the focus in their own host.
    with Session("mdi_keys-outside", script="controller=fail-late:0x80004005") as session:
        session.wait_frame_shown()
        session.click_ok(session.wait_box())
        for count in (2, 3):
            session.click_button(NEW)
            session.click_ok(session.wait_box())
            session.wait_child_count(count)
        # The box gone, nothing is in front: a click on the active window's caption brings the frame back.
        state = session.state()
        session.mouse.click(session.points(state["children"][0]["hwnd"])["drag"])
        outside = cycle_keys(session, "host")
        session.press("ctrl+F4")
        session.wait_state(lambda s: len(s["children"]) == 2 and focus_in_active(s, "host"), "Ctrl+F4 to close")
        session.finish()

    with Session("mdi_keys") as session:
        start_ready(session, windows=3)
        inside = cycle_keys(session, "view")
        expect(inside == outside, f"in a page the keys move {inside}, outside it {outside}")

        state = session.state()
        host = state["children"][0]["host"]
        before = zorder(state)
        session.press("ctrl+c")
        wait_until(lambda: session.record_lines(f"page-key parent={host} vk=43 down"), "the page to get Ctrl+C", 5)
        hold(lambda: zorder(session.state()) == before, AFTERMATH_WATCH, "Ctrl+C moved the windows")

        victim = session.state()["children"][0]
        session.press("ctrl+F4")
        state = session.wait_state(lambda s: len(s["children"]) == 2 and focus_in_active(s, "view"),
                                   "Ctrl+F4 to close the window, the focus in the next one's page")
        expect(not child_by_hwnd(state, victim["hwnd"]), "Ctrl+F4 closed another window")
        wait_until(lambda: session.record_lines(f"close parent={victim['host']}"), "its web view to be closed", 5)
        taken = [line for line in session.record_lines("page-key ") if " vk=73 " in line or " vk=75 " in line]
        expect(not taken, f"the page got MDI keys: {taken}")
        kept = [line for line in session.record_lines("accelerator ") if line.endswith(" handled=1")]
        expect(kept and all(" vk=73 " in line or " vk=75 " in line for line in kept),
               f"keys kept from the page: {kept}")
        quiet_screen(session)
        session.screen.shot()
        session.finish()


@scenario
def page_click():
    """A click into the page of a tiled window that is not the active one activates it; the focus stays in that page."""
    with Session("page_click") as session:
        start_ready(session, windows=3)
        width, height = client_size(session.state())
        session.click_button(HORIZONTAL)
        wait_arranged(session, rows_across(width, height), "three rows")
        state = session.wait_state(lambda s: focus_in_active(s, "view"), "the focus in the active one's page")
        quiet_screen(session)
        session.screen.shot("before")
        target = state["children"][-1]
        left, top, right, bottom = target["client_screen"]
        session.mouse.click(((left + right) // 2, (top + bottom) // 2))
        state = session.wait_state(lambda s: s["children"][0]["hwnd"] == target["hwnd"] and
                                   focus_in_active(s, "view"), "the clicked window to be the active one")
        wait_until(lambda: session.record_lines(f"got-focus parent={target['host']}"), "its page's GotFocus", 5)
        expect(tiles(state) == tiles(session.state()), "the click moved the tiled windows")
        quiet_screen(session)
        session.screen.shot()
        session.finish()


LINK = "https://example.org/followed"  # where the double's page goes when it follows a link


def last_line(session, what, host):
    lines = session.record_lines(f"{what} parent={host}")
    return lines[-1] if lines else ""


def recovered(session, child, environment):
    """The window shows the page of a view asked of that environment (the n-th, of the n-th process)."""
    return (last_line(session, "controller", child["host"]).endswith(f" environment={environment} process={environment}")
            and child["caption"] != CHILD_CAPTION)


def end_browser_process(session, state):
    ended = len(session.record_lines("process-failed "))
    session.ask(f"post-registered {state['children'][0]['view']} WV2FakeFailBrowserProcess")
    count = len(state["children"])
    wait_until(lambda: len(session.record_lines("process-failed ")) == ended + count, "every view to report the end", 5)


@scenario
def browser_process_exit():
    """The browser process ends under three windows on three pages: each gets its page back in a new process,
    where it was, without a box; real input works as before. An end right after that is a crash loop: one box."""
    with Session("browser_process_exit", script=f"link={LINK}") as session:
        state = start_ready(session, windows=3)
        session.ask(f"post-registered {state['children'][0]['view']} WV2FakeFollowLink")
        session.click_button(HORIZONTAL)
        before = session.wait_state(lambda s: len({r[1] for r in tiles(s)}) == 3 and focus_in_active(s, "view") and
                                    s["children"][0]["caption"] == DOUBLE_TITLE + LINK,
                                    "three rows, the top one on the linked page, the focus in its page")
        pages = {c["host"]: c["caption"][len(DOUBLE_TITLE):] for c in before["children"]}
        expect(sorted(pages.values()) == sorted([FIRST_PAGE, LATER_PAGE, LINK]), f"the pages before: {pages}")

        end_browser_process(session, before)
        state = session.wait_state(lambda s: len(s["children"]) == 3 and
                                   all(recovered(session, c, 2) for c in s["children"]) and
                                   focus_in_active(s, "view"),
                                   "every window's page back from the second environment, the focus in the active one's")
        for child in state["children"]:
            page = last_line(session, "navigate", child["host"]).rsplit(" ", 1)[1]
            expect(page == pages[child["host"]], f"a window went back to {page}, not {pages[child['host']]}")
            expect(child["caption"] == DOUBLE_TITLE + page, f"captioned {child['caption']!r} on {page}")
        expect(zorder(state) == zorder(before), "the windows changed their order")
        expect(tiles(state) == tiles(before), "a window moved")
        hold(lambda: not session.state()["boxes"], AFTERMATH_WATCH, "a box for a recovery that worked")
        expect(len(session.record_lines("environment ")) == 2, "not one new environment for the end")

        # Real input, as before the end: Ctrl+F6 either way, and a click into a page behind.
        cycle_keys(session, "view")
        state = session.state()
        target = state["children"][-1]
        left, top, right, bottom = target["client_screen"]
        session.mouse.click(((left + right) // 2, (top + bottom) // 2))
        session.wait_state(lambda s: s["children"][0]["hwnd"] == target["hwnd"] and focus_in_active(s, "view"),
                           "the clicked window to be the active one, the focus in its page")
        quiet_screen(session)
        session.screen.shot()

        # The end again, right after the recovery: a crash loop.
        end_browser_process(session, session.state())
        box = session.wait_box()
        log(f"  box '{box['caption']}': {box['text']!r}")
        expect(box["caption"] == APP_TITLE and not box["icon"] and box["buttons"] == ["OK"], f"not a plain box: {box}")
        expect("browser process has ended" in box["text"] and "Start the program again" in box["text"],
               "the box does not say what happened and what to do")
        session.screen.shot("crash-loop")
        session.click_ok(box)
        hold(lambda: not session.state()["boxes"], AFTERMATH_WATCH, "a second box for the same end")
        expect(len(session.record_lines("environment ")) == 2, "a third environment after a crash loop")
        expect(len(session.children(session.state())) == 3, "the windows did not stay")
        session.finish()


@scenario
def recovery_interrupted():
    """While the windows wait for the new browser process: New opens a window that waits too and then shows the
    later start page; a window closed goes at once and never gets a view; closing the frame ends the program."""
    # Every answer of the double takes 1.5 s: the clicks below come while the windows wait.
    with Session("recovery_interrupted", script="delay-ms=1500") as session:
        start_ready(session, windows=2)
        # Side by side, so that the window opened next leaves their close boxes in sight.
        session.click_button(VERTICAL)
        state = session.wait_state(lambda s: len({r[0] for r in tiles(s)}) == 2, "two columns")
        end_browser_process(session, state)
        session.wait_state(lambda s: [c["caption"] for c in s["children"]] == [CHILD_CAPTION] * 2,
                           "both windows captioned as new ones, waiting")
        closing = state["children"][-1]
        session.click_button(NEW)
        state = session.wait_child_count(3)
        newest = state["children"][0]
        expect(newest["hwnd"] != closing["hwnd"], "New did not bring its window to the top")
        session.mouse.click(session.points(closing["hwnd"])["close"])
        session.wait_child_count(2)
        navigated = len(session.record_lines(f"navigate parent={closing['host']}"))
        state = session.wait_state(lambda s: len(s["children"]) == 2 and
                                   all(recovered(session, c, 2) for c in s["children"]),
                                   "the two windows' pages from the second environment", 30)
        expect(last_line(session, "navigate", newest["host"]).endswith(" " + LATER_PAGE),
               "the window opened during the recovery did not open the later start page")
        expect(len(session.record_lines(f"navigate parent={closing['host']}")) == navigated,
               "the window closed during the recovery got its page back")
        hold(lambda: not session.state()["boxes"], AFTERMATH_WATCH, "a box during a recovery that worked")
        quiet_screen(session)
        session.screen.shot()
        session.finish()

    with Session("recovery_interrupted-frame", script="delay-ms=1500") as session:
        state = start_ready(session)
        end_browser_process(session, state)
        session.wait_state(lambda s: [c["caption"] for c in s["children"]] == [CHILD_CAPTION], "the window waiting")
        expect(len(session.record_lines("environment ")) == 2, "no new environment asked for")
        session.finish()  # exit code 0, and nothing of the double's left in use


@scenario
def render_process_exit():
    """A page's render process ends: no box; the window's caption follows the runtime's error page."""
    with Session("render_process_exit") as session:
        start_ready(session, windows=2)
        width, height = client_size(session.state())
        session.click_button(HORIZONTAL)  # both in sight, for the screenshot
        state = wait_arranged(session, rows_across(width, height, 2), "two rows")
        failing, other = state["children"][1], state["children"][0]
        session.ask(f"post-registered {failing['view']} WV2FakeFailRenderProcess")
        state = session.wait_state(lambda s: child_by_hwnd(s, failing["hwnd"])["caption"] != failing["caption"],
                                   "the failed page's window to take a new caption")
        failed = child_by_hwnd(state, failing["hwnd"])
        log(f"  caption after the render process ended: {failed['caption']!r}")
        expect(failed["caption"] == failed["view_text"], "the caption is not the error page's title")
        expect(session.record_lines(f"process-failed parent={failing['host']} kind=1"), "no render-process exit")
        hold(lambda: not session.state()["boxes"], AFTERMATH_WATCH, "a box for a render process")
        expect(child_by_hwnd(state, other["hwnd"])["caption"] == other["caption"], "the other window changed")
        quiet_screen(session)
        session.screen.shot()
        session.finish()


if __name__ == "__main__":
    sys.exit(run_scenarios(scenarios, sys.argv))
