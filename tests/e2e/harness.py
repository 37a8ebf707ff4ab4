"""Runs the shipped program under Wine as a user would, and watches it from outside.

One `Session` is one run of an executable: started with `wine` in the build's
private prefix, watched through the driver (tests/e2e/driver, a Win32 console
program in the same prefix that reads the program's windows and answers one
line of JSON per command), given real mouse input with xdotool on the X
display, and photographed with ImageMagick.

On Windows the same session starts the program and the driver as they are,
and the driver gives the real input (SendInput) and takes the pictures (GDI,
read by bitmap.py). ZAFIREL_E2E_THROUGH_DRIVER=1 takes that way under Wine
too, to try it where no Windows machine is at hand.

Python 3 standard library only. The environment comes from scripts/test:
ZAFIREL_BUILD_DIR, DISPLAY and (optionally) WINEPREFIX; on Windows from CTest:
ZAFIREL_BUILD_DIR.
"""

import json
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time
from contextlib import contextmanager
from pathlib import Path

from bitmap import Bitmap

ON_WINDOWS = os.name == "nt"
# No X display carries input or pictures there: the driver does both.
THROUGH_DRIVER = ON_WINDOWS or os.environ.get("ZAFIREL_E2E_THROUGH_DRIVER") == "1"
# CTest's code for a test that did not run (SKIP_RETURN_CODE in tests/e2e/CMakeLists.txt).
SKIPPED_EXIT_CODE = 77

FRAME_CAPTION = "Zafirel de La Velta"
CHILD_CAPTION = "Velta de Zafirel"
APP_TITLE = "Zafirel"  # the executable's name up to its first full stop
DOUBLE_TITLE = "Test double: "  # the double's title for a page: this and the URL
FIRST_PAGE = "https://octocat.github.io/Spoon-Knife/index.html"
LATER_PAGE = "https://www.google.es/"


def _runtime_client_key():
    """The runtime's registration below HKLM or HKCU, the key as the program spells it."""
    header = Path(__file__).resolve().parents[2] / "src" / "webview" / "uWVRuntimeInfo.h"
    found = re.search(r'RuntimeClientKey\[\]\s*=\s*L"([^"]*)"', header.read_text())
    if not found:
        raise RuntimeError(f"no RuntimeClientKey in {header}")
    return found.group(1).replace("\\\\", "\\")


RUNTIME_CLIENT_KEY = _runtime_client_key()
# Where the program looks for the runtime, as `wine reg` names them: the user's
# registration, and the machine's in the 32-bit view (WOW6432Node of the 64-bit prefix).
USER_RUNTIME_KEY = ("HKCU\\" + RUNTIME_CLIENT_KEY, ())
MACHINE_RUNTIME_KEY = ("HKLM\\" + RUNTIME_CLIENT_KEY, ("/reg:32",))
RUNTIME_VERSION = "120.0.2210.91"
CRASH_MARKS = ("Unhandled page fault", "Unhandled exception")
# Toolbar indices of the five buttons; separators lie between and after them.
NEW, HORIZONTAL, VERTICAL, CASCADA, MINIMIZAR = 0, 2, 4, 6, 8


class Failure(Exception):
    """A check of a scenario did not hold."""


class Skipped(Exception):
    """A scenario that cannot run here, and why."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


def log(message):
    print(message, flush=True)


def build_dir():
    value = os.environ.get("ZAFIREL_BUILD_DIR")
    if not value:
        raise SystemExit("ZAFIREL_BUILD_DIR is not set: run this through scripts/test")
    return Path(value).resolve()


def wine_environment(debug="-all"):
    if ON_WINDOWS:
        return dict(os.environ)  # the program runs as it is; no Wine settings to give
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(build_dir() / "wineprefix"))
    env["WINEDEBUG"] = debug
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env["WINEARCH"] = "win64"
    if not env.get("DISPLAY"):
        raise SystemExit("no DISPLAY: run this through scripts/test, which starts a virtual one")
    return env


def windows_path(path):
    """Wine maps the Unix root to drive Z:."""
    if ON_WINDOWS:
        return str(Path(path).resolve())
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wait_until(probe, what, timeout=20.0, interval=0.05):
    """Calls probe() until it returns something truthy, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def hold(probe, duration, what="the watched state to stay", interval=0.05):
    """What must not happen cannot be waited for. Once its cause is known to
    have arrived (the input reached Wine, the double recorded the completion),
    probe() is watched for `duration` seconds and must stay truthy (or raise
    its own failure); the check fails as soon as it is not. A slow machine can make the watch see less,
    never fail a sound program."""
    deadline = time.monotonic() + duration
    while True:
        value = probe()
        if not value:
            raise Failure(what)
        if time.monotonic() > deadline:
            return value
        time.sleep(interval)


def run_wine_tool(*args):
    return subprocess.run(["wine", *args], env=wine_environment(), capture_output=True, text=True, timeout=60)


def _wine_reg(*args):
    result = run_wine_tool("reg", *args)
    return result.returncode == 0, (result.stdout + result.stderr).strip()


def register_runtime():
    """The runtime registered for the user of the build's private prefix, the way
    its installer registers it, so that the program finds it and the test double
    stands in for it. The prefix is the tests' own scratch place: this writes no
    machine's registry."""
    key, view = USER_RUNTIME_KEY
    done, output = _wine_reg("add", key, "/v", "pv", "/t", "REG_SZ", "/d", RUNTIME_VERSION, "/f", *view)
    expect(done, f"wine reg add {key} failed: {output}")


@contextmanager
def _prefix_without_runtime():
    """No registration of the runtime in the prefix for the block, neither the
    user's nor the machine's; afterwards each exactly as it was before (exported,
    then imported again). Only the prefix's, the tests' own scratch place."""
    saved_dir = build_dir() / "e2e" / "registrations"
    saved_dir.mkdir(parents=True, exist_ok=True)
    saved = []
    try:
        for index, (key, view) in enumerate((USER_RUNTIME_KEY, MACHINE_RUNTIME_KEY)):
            if not _wine_reg("query", key, *view)[0]:
                continue
            path = saved_dir / f"{index}.reg"
            done, output = _wine_reg("export", key, windows_path(path), *view, "/y")
            expect(done, f"wine reg export {key} failed: {output}")
            saved.append((key, view, path))
            _wine_reg("delete", key, *view, "/f")
            expect(not _wine_reg("query", key, *view)[0], f"{key} is still there after wine reg delete")
        yield
    finally:
        problems = []
        for key, view, path in saved:
            _wine_reg("delete", key, *view, "/f")
            done, output = _wine_reg("import", windows_path(path), *view)
            if not done:
                problems.append(f"wine reg import of {key} failed: {output}")
                log(f"  {problems[-1]}")  # seen even when the block failed first
    expect(not problems, "; ".join(problems))


def machine_runtime_registrations():
    """Windows: where the runtime is registered, as the program looks (HKLM's 32-bit view, then HKCU),
    read only: outside Wine's private prefix the registry is the machine's, which no test writes."""
    import winreg

    found = []
    for root, name, view in ((winreg.HKEY_LOCAL_MACHINE, "HKLM", winreg.KEY_WOW64_32KEY),
                             (winreg.HKEY_CURRENT_USER, "HKCU", 0)):
        try:
            with winreg.OpenKey(root, RUNTIME_CLIENT_KEY, 0, winreg.KEY_READ | view) as key:
                version, _ = winreg.QueryValueEx(key, "pv")
        except OSError:
            continue
        if isinstance(version, str) and version not in ("", "0.0.0.0"):
            found.append(f"{name}\\{RUNTIME_CLIENT_KEY} pv={version}")
    return found


def require_runtime_registration():
    """Beside the double the program still checks the runtime's registration first."""
    if ON_WINDOWS and not machine_runtime_registrations():
        raise Skipped("no WebView2 Runtime is registered on this machine, and the program beside the test double "
                      "checks the registration first: the tests write none outside Wine's private prefix")


@contextmanager
def runtime_unregistered():
    """The runtime missing for the program, and back again afterwards: under Wine in the private prefix; on
    Windows only where the machine has none anyway."""
    if not ON_WINDOWS:
        with _prefix_without_runtime():
            yield
        return
    registered = machine_runtime_registrations()
    if registered:
        raise Skipped(f"the machine's WebView2 Runtime registration ({'; '.join(registered)}) would have to go, "
                      "and the tests write no registry outside Wine's private prefix")
    yield


class Driver:
    """The driver program, one per session, answering commands over a pipe.

    Its answers are read by a thread of their own: a pipe cannot be waited on
    with a bound by select() on Windows."""

    def __init__(self, env):
        exe = build_dir() / "bin" / "e2e_driver.exe"
        command = [str(exe)] if ON_WINDOWS else ["wine", str(exe)]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.answers = queue.Queue()
        threading.Thread(target=self._read_answers, daemon=True).start()

    def _read_answers(self):
        for line in self.process.stdout:
            self.answers.put(line)
        self.answers.put(b"")  # the driver ended

    def ask(self, command, timeout=30.0):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        try:
            line = self.answers.get(timeout=timeout)
        except queue.Empty:
            raise Failure(f"the driver did not answer '{command}'") from None
        expect(line, f"the driver ended while answering '{command}'")
        return json.loads(line.decode("utf-8").strip())

    def ask_checked(self, command, timeout=30.0):
        """The answer to a command that must work: an error answer fails the check."""
        answer = self.ask(command, timeout)
        expect("error" not in answer, f"driver: {command}: {answer.get('error')}")
        return answer

    def wait_pointer(self, point, timeout=10.0):
        """Until the desktop's cursor is at point: the real input that moved it there has arrived."""
        wait_until(lambda: self.ask_checked("cursor")["cursor"] == list(point), f"the pointer at {point}", timeout)

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b"quit\n")
                self.process.stdin.flush()
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()


def screen_size():
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True, timeout=30).stdout
    for line in out.splitlines():
        if "dimensions:" in line:
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    raise Failure("xdpyinfo gives no screen size")


def x_position_of(window_name):
    """Where the X window of that name lies on the X screen, or None."""
    found = subprocess.run(["xdotool", "search", "--name", f"^{window_name}$"], capture_output=True, text=True,
                           timeout=30).stdout.split()
    if not found:
        return None
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], capture_output=True, text=True,
                         timeout=30).stdout
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"])


class Mouse:
    """Real X input on the display Wine draws on; points are Windows screen
    coordinates, shifted by where Wine's desktop lies on the X screen. The
    pauses between events pace the input as a hand would; they wait for no
    outcome (the callers wait for the state an action leads to)."""

    def __init__(self):
        self.offset = (0, 0)

    @staticmethod
    def _xdotool(*args):
        subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30)

    def _at(self, point):
        return point[0] + self.offset[0], point[1] + self.offset[1]

    def move(self, point):
        self._xdotool("mousemove", *self._at(point))

    def click(self, point):
        self._xdotool("mousemove", *self._at(point), "click", 1)
        time.sleep(0.05)

    def hover(self, point):
        """Where the pointer rests: a second, small move inside the tool is what starts its tooltip's timer."""
        self.move(point)
        time.sleep(0.05)
        rest = (point[0] + 1, point[1])
        self.move(rest)
        return rest

    def drag(self, start, end, steps=12):
        self._xdotool("mousemove", *self._at(start), "mousedown", 1)
        self._drag_to(start, end, steps)
        self._xdotool("mouseup", 1)
        time.sleep(0.1)

    def _drag_to(self, start, end, steps):
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            time.sleep(0.03)
            self.move((x, y))
        time.sleep(0.05)

    def press(self, keys):
        """Real key presses on the display (xdotool's names, "ctrl+F6"), to whichever window has the focus."""
        subprocess.run(["xdotool", "key", "--delay", "40", *keys.split()], check=True, timeout=30)


class DriverMouse(Mouse):
    """Real input through the driver (SendInput), where no X display carries it: points are the screen's own,
    paced as the X mouse paces them. The system takes the events in its own time: a button goes down once the
    pointer is seen where it was sent, and stays down as a finger holds it."""

    BUTTON_HELD = 0.05

    def __init__(self, driver):
        super().__init__()
        self.driver = driver

    def move(self, point):
        self.driver.ask_checked(f"mouse-move {point[0]} {point[1]}")
        if not ON_WINDOWS:
            # Wine reads the X pointer back while it tracks a caption button: it has to agree.
            self._xdotool("mousemove", *self._at(point))

    def click(self, point):
        self.move(point)
        self.driver.wait_pointer(point)
        self.driver.ask_checked("mouse-down")
        time.sleep(self.BUTTON_HELD)
        self.driver.ask_checked("mouse-up")
        time.sleep(0.05)

    def drag(self, start, end, steps=12):
        self.move(start)
        self.driver.wait_pointer(start)
        self.driver.ask_checked("mouse-down")
        time.sleep(self.BUTTON_HELD)
        self._drag_to(start, end, steps)
        self.driver.wait_pointer(end)
        self.driver.ask_checked("mouse-up")
        time.sleep(0.1)

    def press(self, keys):
        self.driver.ask_checked(f"keys {keys}")


class Screen:
    """Whole-screen pictures, kept under <build>/screenshots/e2e. `offset` is where
    the program's screen lies in a picture (a Wine desktop on the X screen)."""

    EXTENSION = ".png"

    def __init__(self, scenario):
        self.folder = build_dir() / "screenshots" / "e2e"
        self.folder.mkdir(parents=True, exist_ok=True)
        self.scenario = scenario
        self.offset = (0, 0)

    def shot(self, tag=""):
        path = self.folder / (self.scenario + (f"-{tag}" if tag else "") + self.EXTENSION)
        self.take(path)
        expect(self.spread(path) > 0.01, f"the screenshot {path} is blank")
        log(f"  screenshot {path}")
        return path

    @staticmethod
    def take(path):
        subprocess.run(["import", "-window", "root", str(path)], check=True, timeout=60)

    @staticmethod
    def spread(path):
        """Standard deviation of the picture's pixels, 0 for one flat colour."""
        out = subprocess.run(["convert", str(path), "-format", "%[fx:standard_deviation]", "info:"],
                             capture_output=True, text=True, check=True, timeout=60)
        return float(out.stdout.strip())

    def crop(self, path, rect, tag, offset=(0, 0)):
        left, top, right, bottom = rect[0] + offset[0], rect[1] + offset[1], rect[2] + offset[0], rect[3] + offset[1]
        out = self.folder / f"{self.scenario}-{tag}.png"
        geometry = f"{right - left}x{bottom - top}+{left}+{top}"
        subprocess.run(["convert", str(path), "-crop", geometry, "+repage", str(out)], check=True, timeout=60)
        return out

    @staticmethod
    def differing_pixels(a, b):
        out = subprocess.run(["compare", "-metric", "AE", str(a), str(b), "null:"], capture_output=True,
                             text=True, timeout=60)
        return int(float(out.stderr.split()[0]))


class DriverScreen(Screen):
    """Pictures the driver takes of the screen it shows the program on (GDI, as BMP files)."""

    EXTENSION = ".bmp"
    SETTLE_MS = 2000  # what a picture waits at most for the screen to stop changing

    def __init__(self, scenario, driver):
        super().__init__(scenario)
        self.driver = driver

    def take(self, path):
        answer = self.driver.ask(f"screenshot {self.SETTLE_MS} {windows_path(path)}", 60)
        expect("error" not in answer, f"no screenshot {path}: {answer.get('error')}")

    @staticmethod
    def spread(path):
        return Bitmap.read(path).spread()

    def crop(self, path, rect, tag, offset=(0, 0)):
        out = self.folder / f"{self.scenario}-{tag}.bmp"
        Bitmap.read(path).crop(rect[0] + offset[0], rect[1] + offset[1], rect[2] + offset[0],
                               rect[3] + offset[1]).write(out)
        return out

    @staticmethod
    def differing_pixels(a, b):
        return Bitmap.read(a).differing_pixels(Bitmap.read(b))


class Session:
    """One run of an executable under Wine, watched by the driver.

    The program runs on a Wine virtual desktop as large as the X screen: with
    no window manager on the display, Wine then draws every caption and close
    box itself and keeps a maximised frame maximised, as Windows does (on a
    bare X display it shows the frame at its restore bounds, without a
    caption). The driver watches that desktop. On Windows the program comes up
    on the user's own desktop, beside whatever else is there.

    `needs_runtime`: the program must find the runtime registered (every
    scenario beside the double but the one that takes it away)."""

    def __init__(self, scenario, exe=None, script="", wine_debug="-all", needs_runtime=True,
                 catch_debug_output=False):
        self.scenario = scenario
        self.exe = Path(exe) if exe else build_dir() / "bin" / "Zafirel.exe"
        self.work = build_dir() / "e2e" / scenario
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.record_path = self.work / "record.txt"
        self.stderr_path = self.work / "stderr.txt"
        items = [f"record={windows_path(self.record_path)}"] + ([script] if script else [])
        self.script = ";".join(items)
        self.wine_debug = wine_debug
        self.catch_debug_output = catch_debug_output
        self.needs_runtime = needs_runtime
        self.mouse = Mouse()
        self.screen = Screen(scenario)
        self.program = None
        self.driver = None
        self.exit_code = None
        self.size = None

    # -- start and end -------------------------------------------------------

    def start(self):
        if self.needs_runtime:
            require_runtime_registration()
        env = wine_environment(self.wine_debug)
        env["WV2FAKE_SCRIPT"] = self.script
        image = windows_path(self.exe)
        self.driver = Driver(wine_environment())
        self.driver.ask(f"exclude {image}")  # instances already running are not this session's
        if self.catch_debug_output:  # from the program's first line on
            self.ask("catch-debug-output")
        if ON_WINDOWS:
            desktop = None
            command = [str(self.exe)]
            self.size = self.screen_size()
            keep_crashes_quiet()
        else:
            self.size = screen_size()
            desktop = f"zafirel-e2e-{os.getpid()}-{self.scenario}"
            command = ["wine", "explorer", f"/desktop={desktop},{self.size[0]}x{self.size[1]}", image]
        self.started_at = time.monotonic()
        with open(self.stderr_path, "wb") as stderr:
            # The desktop's explorer ends when the program does; the program's stderr is its stderr.
            self.program = subprocess.Popen(command, cwd=self.exe.parent, env=env, stdout=subprocess.DEVNULL,
                                            stderr=stderr)
        if desktop:
            wait_until(lambda: "error" not in self.driver.ask(f"desktop {desktop}"), f"the desktop {desktop}", 30,
                       0.1)
        wait_until(lambda: "pid" in self.driver.ask(f"attach {image}"), f"the process of {self.exe}", 30, 0.1)
        if THROUGH_DRIVER:
            self.mouse = DriverMouse(self.driver)
            self.screen = DriverScreen(self.scenario, self.driver)
            # Under Wine the input of a virtual desktop is that desktop's own, whatever the input desktop's name.
            unreachable = ON_WINDOWS and self.driver.ask("input-check").get("error")
            if unreachable:
                raise Skipped(f"real input cannot reach the program here: {unreachable}")
        if desktop:
            self.mouse.offset = x_position_of(f"{desktop} - Wine desktop") or (0, 0)
            if not THROUGH_DRIVER:
                self.screen.offset = self.mouse.offset
        log(f"started {self.exe} (script {self.script}) on desktop {desktop or 'of this session'} at "
            f"{self.mouse.offset}")
        return self

    def screen_size(self):
        """The program's screen: the X screen, which its Wine desktop fills; or the driver's screen."""
        if self.size:
            return self.size
        if not ON_WINDOWS:
            return screen_size()
        answer = self.ask("screen")
        return answer["width"], answer["height"]

    def close_frame(self):
        """A click on the frame's close box."""
        frame = self.frame()
        self.mouse.click(self.points(frame["hwnd"])["close"])
        return self.wait_exit()

    def wait_exit(self, timeout=30):
        answer = self.driver.ask(f"wait-exit {timeout * 1000}", timeout + 10)
        expect("exit_code" in answer, f"the program did not end within {timeout} s")
        self.exit_code = answer["exit_code"]
        self.driver.stop()  # a watcher on the desktop would keep it open
        try:
            self.program.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure("the program's desktop stayed after the program ended")
        log(f"program ended with exit code {self.exit_code}")
        return self.exit_code

    def stderr_text(self):
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def check_no_crash(self):
        if ON_WINDOWS:
            # No Wine to print the fault; an unhandled exception ends the process with its status.
            code = self.exit_code or 0
            expect(code & 0xC0000000 != 0xC0000000, f"the program crashed: it ended with status {code:#010x}")
            return
        text = self.stderr_text()
        for mark in CRASH_MARKS:
            expect(mark not in text, f"the program crashed: '{mark}' on its stderr:\n{text[-3000:]}")

    def finish(self, double_loaded=True):
        """The frame closes, the process ends with 0, nothing crashed, the double saw every reference released."""
        self.close_frame()
        self.check_no_crash()
        expect(self.exit_code == 0, f"exit code {self.exit_code}, expected 0")
        if not double_loaded:
            expect(not self.record(), "the double was loaded after all")
            return
        last = wait_until(lambda: (self.record() or [None])[-1], "the double's last record line", 5)
        expect(last == "detach live=0", f"the double's record ends with '{last}', expected 'detach live=0'")

    def stop(self):
        """Ends what this session started and left running (after a failed check)."""
        if self.program and self.program.poll() is None:
            if not ON_WINDOWS:  # the explorer of its desktop would not take the program with it
                try:
                    os.kill(self.unix_pid(), 9)
                except (Failure, OSError):
                    pass
            self.program.kill()
            self.program.wait()
        if self.driver:
            self.driver.stop()

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()  # a start that failed or cannot run here leaves nothing running
            raise

    def __exit__(self, *exc):
        self.stop()
        return False

    # -- what the driver reads -----------------------------------------------

    def ask(self, command, timeout=30.0):
        return self.driver.ask_checked(command, timeout)

    def state(self):
        return self.ask("state")

    def frame(self, state=None):
        frame = (state or self.state()).get("frame")
        expect(frame, "the program has no frame window")
        return frame

    @staticmethod
    def children(state):
        return state.get("children", [])

    @staticmethod
    def button(state, index):
        return state["toolbar"]["buttons"][index]

    def wait_state(self, predicate, what, timeout=20.0):
        """The first state for which predicate(state) holds."""
        return wait_until(lambda: (lambda s: s if predicate(s) else None)(self.state()), what, timeout)

    def wait_frame_shown(self, timeout=20.0):
        return self.wait_state(lambda s: s.get("frame", {}).get("visible"), "the frame to come up", timeout)

    def wait_child_count(self, count, timeout=20.0):
        return self.wait_state(lambda s: len(self.children(s)) == count, f"{count} browser window(s)", timeout)

    def wait_captions(self, captions, timeout=20.0):
        """Until the browser windows' captions, top of the z-order first, are these."""
        return self.wait_state(lambda s: [c["caption"] for c in self.children(s)] == captions,
                               f"browser windows captioned {captions}", timeout)

    def wait_pointer(self, point, timeout=10.0):
        """Until the desktop's cursor is at point: the real input that moved it there has reached Wine."""
        self.driver.wait_pointer(point, timeout)

    def wait_box(self, timeout=20.0):
        state = self.wait_state(lambda s: s["boxes"], "a message box", timeout)
        expect(len(state["boxes"]) == 1, f"more than one message box at once: {state['boxes']}")
        return state["boxes"][0]

    def counts(self):
        counts = self.ask("counts")
        if counts["private_bytes"] < 0:
            counts["private_bytes"] = self.unix_private_bytes()
        return counts

    def memory(self):
        """(private bytes, resident private memory) of the program now."""
        return self.counts()["private_bytes"], self.unix_memory("RssAnon")

    def unix_pid(self):
        """The Linux process that is the program: started by the desktop's
        explorer with this session's script in its environment."""
        if getattr(self, "_unix_pid", None):
            return self._unix_pid
        marker = f"WV2FAKE_SCRIPT={self.script}".encode()
        image = windows_path(self.exe).lower().encode()
        for entry in Path("/proc").iterdir():
            try:
                argv0 = (entry / "cmdline").read_bytes().split(b"\0")[0].strip().lower()
                if argv0 == image and marker in (entry / "environ").read_bytes().split(b"\0"):
                    self._unix_pid = int(entry.name)
                    return self._unix_pid
            except (OSError, ValueError):
                continue
        raise Failure("the program's Linux process was not found")

    def unix_private_bytes(self):
        """Wine reports no private bytes of another process: the process's private
        writable memory as Linux counts it (VmData), which holds what it committed."""
        return self.unix_memory("VmData")

    def unix_memory(self, field):
        """A memory figure of the program's Linux process (/proc/PID/status), in bytes."""
        for line in Path(f"/proc/{self.unix_pid()}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
        return -1

    def debug_output(self):
        """The lines the program has written with OutputDebugString (the session catches them)."""
        return self.ask("debug-output")["lines"]

    def record(self):
        """The double's record lines so far."""
        if not self.record_path.exists():
            return []
        return self.record_path.read_text(encoding="utf-8", errors="replace").splitlines()

    def record_lines(self, prefix):
        return [line for line in self.record() if line.startswith(prefix)]

    # -- what a user does ----------------------------------------------------

    def click_button(self, index):
        self.mouse.click(self.button(self.state(), index)["click"])

    def points(self, hwnd):
        return self.ask(f"points {hwnd}")

    def click_ok(self, box):
        expect("ok" in box, f"the box has no OK button: {box}")
        self.mouse.click(box["ok"])
        wait_until(lambda: not any(b["hwnd"] == box["hwnd"] for b in self.state()["boxes"]), "the box to go")

    def press(self, keys):
        """Real key presses (xdotool's names, "ctrl+F6"), to whichever window has the focus."""
        self.mouse.press(keys)

    def park_mouse(self):
        """Away from the toolbar, so no tooltip stays up: near the lower left corner of the screen."""
        self.mouse.move((5, min(1000, self.screen_size()[1] - 24)))


def keep_crashes_quiet():
    """Windows: a program that crashes ends with its status instead of waiting on the error reporting's box
    for a click nobody gives. The error mode of this process, which the programs it starts inherit."""
    import ctypes

    sem_failcriticalerrors, sem_nogpfaulterrorbox = 0x0001, 0x0002
    kernel32 = ctypes.windll.kernel32
    kernel32.SetErrorMode(kernel32.GetErrorMode() | sem_failcriticalerrors | sem_nogpfaulterrorbox)


def run_scenarios(table, argv):
    """Runs the scenarios named on the command line; exit status 0 when they passed, SKIPPED_EXIT_CODE when
    none failed and none could run here."""
    names = argv[1:] or sorted(table)
    failed, skipped = [], []
    for name in names:
        log(f"== {name}")
        started = time.monotonic()
        try:
            table[name]()
            log(f"== {name}: passed in {time.monotonic() - started:.1f} s")
        except Failure as failure:
            log(f"== {name}: FAILED: {failure}")
            failed.append(name)
        except Skipped as reason:
            log(f"== {name}: SKIPPED: {reason}")
            skipped.append(name)
    if failed:
        return 1
    return SKIPPED_EXIT_CODE if len(skipped) == len(names) else 0


def scenario_table():
    table = {}

    def register(function):
        table[function.__name__] = function
        return function

    return table, register


if __name__ == "__main__":
    sys.exit("harness.py is a library: run scenarios.py or soak.py")
