"""Runs the shipped program under Wine as a user would, and watches it from outside.

One `Session` is one run of an executable: started with `wine` in the build's
private prefix, watched through the driver (tests/e2e/driver, a Win32 console
program in the same prefix that reads the program's windows and answers one
line of JSON per command), given real mouse input with xdotool on the X
display, and photographed with ImageMagick.

Python 3 standard library only. The environment comes from scripts/test:
ZAFIREL_BUILD_DIR, DISPLAY and (optionally) WINEPREFIX.
"""

import json
import os
import re
import select
import shutil
import subprocess
import sys
import time
from pathlib import Path

FRAME_CAPTION = "Zafirel de La Velta"
CHILD_CAPTION = "Velta de Zafirel"
APP_TITLE = "Zafirel"  # the executable's name up to its first full stop
DOUBLE_TITLE = "Test double: "  # the double's title for a page: this and the URL
FIRST_PAGE = "https://octocat.github.io/Spoon-Knife/index.html"
LATER_PAGE = "https://www.google.es/"


def _runtime_key():
    """The user's registration of the runtime, the key as the program spells it."""
    header = Path(__file__).resolve().parents[2] / "src" / "webview" / "uWVRuntimeInfo.h"
    found = re.search(r'RuntimeClientKey\[\]\s*=\s*L"([^"]*)"', header.read_text())
    if not found:
        raise RuntimeError(f"no RuntimeClientKey in {header}")
    return "HKCU\\" + found.group(1).replace("\\\\", "\\")


RUNTIME_KEY = _runtime_key()
RUNTIME_VERSION = "120.0.2210.91"
CRASH_MARKS = ("Unhandled page fault", "Unhandled exception")
# Toolbar indices of the five buttons; separators lie between and after them.
NEW, HORIZONTAL, VERTICAL, CASCADA, MINIMIZAR = 0, 2, 4, 6, 8


class Failure(Exception):
    """A check of a scenario did not hold."""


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


def set_runtime_registration(installed):
    if installed:
        run_wine_tool("reg", "add", RUNTIME_KEY, "/v", "pv", "/t", "REG_SZ", "/d", RUNTIME_VERSION, "/f")
    else:
        run_wine_tool("reg", "delete", RUNTIME_KEY, "/f")


class Driver:
    """The driver program, one per session, answering commands over a pipe."""

    def __init__(self, env):
        exe = build_dir() / "bin" / "e2e_driver.exe"
        self.process = subprocess.Popen(["wine", str(exe)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)

    def ask(self, command, timeout=30.0):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        expect(ready, f"the driver did not answer '{command}'")
        line = self.process.stdout.readline()
        expect(line, f"the driver ended while answering '{command}'")
        return json.loads(line.decode("utf-8").strip())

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
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            time.sleep(0.03)
            self.move((x, y))
        time.sleep(0.05)
        self._xdotool("mouseup", 1)
        time.sleep(0.1)


class Screen:
    """Whole-screen pictures, kept under <build>/screenshots/e2e."""

    def __init__(self, scenario):
        self.folder = build_dir() / "screenshots" / "e2e"
        self.folder.mkdir(parents=True, exist_ok=True)
        self.scenario = scenario

    def shot(self, tag=""):
        name = self.scenario + (f"-{tag}" if tag else "") + ".png"
        path = self.folder / name
        subprocess.run(["import", "-window", "root", str(path)], check=True, timeout=60)
        expect(self.spread(path) > 0.01, f"the screenshot {path} is blank")
        log(f"  screenshot {path}")
        return path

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


class Session:
    """One run of an executable under Wine, watched by the driver.

    The program runs on a Wine virtual desktop as large as the X screen: with
    no window manager on the display, Wine then draws every caption and close
    box itself and keeps a maximised frame maximised, as Windows does (on a
    bare X display it shows the frame at its restore bounds, without a
    caption). The driver watches that desktop."""

    def __init__(self, scenario, exe=None, script="", wine_debug="-all", catch_debug_output=False):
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
        self.mouse = Mouse()
        self.screen = Screen(scenario)
        self.program = None
        self.driver = None
        self.exit_code = None

    # -- start and end -------------------------------------------------------

    def start(self):
        env = wine_environment(self.wine_debug)
        env["WV2FAKE_SCRIPT"] = self.script
        width, height = screen_size()
        desktop = f"zafirel-e2e-{os.getpid()}-{self.scenario}"
        command = ["wine", "explorer", f"/desktop={desktop},{width}x{height}", windows_path(self.exe)]
        image = windows_path(self.exe)
        self.driver = Driver(wine_environment())
        self.driver.ask(f"exclude {image}")  # instances already running are not this session's
        if self.catch_debug_output:  # from the program's first line on
            answer = self.driver.ask("catch-debug-output")
            expect("error" not in answer, f"driver: catch-debug-output: {answer.get('error')}")
        self.started_at = time.monotonic()
        with open(self.stderr_path, "wb") as stderr:
            # The desktop's explorer ends when the program does; the program's stderr is its stderr.
            self.program = subprocess.Popen(command, cwd=self.exe.parent, env=env, stdout=subprocess.DEVNULL,
                                            stderr=stderr)
        wait_until(lambda: "error" not in self.driver.ask(f"desktop {desktop}"), f"the desktop {desktop}", 30, 0.1)
        wait_until(lambda: "pid" in self.driver.ask(f"attach {image}"), f"the process of {self.exe}", 30, 0.1)
        self.mouse.offset = x_position_of(f"{desktop} - Wine desktop") or (0, 0)
        log(f"started {self.exe} (script {self.script}) on desktop {desktop} at {self.mouse.offset}")
        return self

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
        text = self.stderr_text()
        for mark in CRASH_MARKS:
            expect(mark not in text, f"the program crashed: '{mark}' on its stderr:\n{text[-3000:]}")

    def finish(self, double_loaded=True):
        """The frame closes, the process ends with 0, nothing crashed, the double saw every reference released."""
        expect(self.close_frame() == 0, f"exit code {self.exit_code}, expected 0")
        self.check_no_crash()
        if not double_loaded:
            expect(not self.record(), "the double was loaded after all")
            return
        last = wait_until(lambda: (self.record() or [None])[-1], "the double's last record line", 5)
        expect(last == "detach live=0", f"the double's record ends with '{last}', expected 'detach live=0'")

    def stop(self):
        """Ends what this session started and left running (after a failed check)."""
        if self.program and self.program.poll() is None:
            try:
                os.kill(self.unix_pid(), 9)
            except (Failure, OSError):
                pass
            self.program.kill()
            self.program.wait()
        if self.driver:
            self.driver.stop()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    # -- what the driver reads -----------------------------------------------

    def ask(self, command, timeout=30.0):
        answer = self.driver.ask(command, timeout)
        expect("error" not in answer, f"driver: {command}: {answer.get('error')}")
        return answer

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
        wait_until(lambda: self.ask("cursor")["cursor"] == list(point), f"the pointer at {point}", timeout)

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
        """Real key presses on the display (xdotool's names, "ctrl+F6"), to whichever window has the focus."""
        subprocess.run(["xdotool", "key", "--delay", "40", *keys.split()], check=True, timeout=30)

    def park_mouse(self):
        """Away from the toolbar, so no tooltip stays up."""
        self.mouse.move((5, 1000))


def run_scenarios(table, argv):
    """Runs the scenario named on the command line; exit status 0 when it passed."""
    names = argv[1:] or sorted(table)
    failed = []
    for name in names:
        log(f"== {name}")
        started = time.monotonic()
        try:
            table[name]()
            log(f"== {name}: passed in {time.monotonic() - started:.1f} s")
        except Failure as failure:
            log(f"== {name}: FAILED: {failure}")
            failed.append(name)
    return 1 if failed else 0


def scenario_table():
    table = {}

    def register(function):
        table[function.__name__] = function
        return function

    return table, register


if __name__ == "__main__":
    sys.exit("harness.py is a library: run scenarios.py or soak.py")
