"""Benchmark: the program against the bare Win32 baseline, measured in pairs.

Both executables sit in <build>/bin beside the loader's test double, run on
a Wine virtual desktop and are driven the same way, through the end-to-end
driver (tests/e2e/driver), from outside the process:

- start: from the process's creation (its kernel time stamp) to its first
  browser window, and to that window showing its page;
- open: WINDOWS - 1 more windows through the New button's command (the
  WM_COMMAND a click on it sends, sent and answered one at a time), CHUNK
  at a time, each time until every window shows its page; per window;
- tile: the Horizontal button's command over those windows, each time after
  the Cascada button's has moved them all: the time until the program has
  answered the command (tiling windows already tiled moves nothing);
- memory: private bytes (Wine: the process's VmData) per window, the slope
  through readings after each chunk of windows, over MEMORY_WINDOWS windows
  (after the tiling, more windows are opened, CHUNK at a time, for memory
  only); and, finer grained, the private memory in use (Linux's RssAnon),
  the same way;
- growth: the opening time per window of the last GROWTH_CHUNKS chunks
  against the first ones, so a cost that grows with the number of windows
  open shows;
- closing one window: CLOSES times, the active window's Close (its system
  menu's, as its close box and Ctrl+F4 give it), from the command until the
  window is gone and the program, back in its loop, has the next window
  active; the median;
- closing the frame: its Close, from the command until the process has
  ended, with the windows left after those closes, and in a run of both
  again with WINDOWS windows each, closed by turns;
- runtime calls: the double's record of what each executable asked of the
  runtime, counted per window opened, per tiling, per window closed and per
  window at the frame's close;
- size: the executable's size on disk, and the DLLs it imports.

The machine may be busy with other work, and its load comes and goes in
bursts of seconds and drifts over minutes: two runs of the same executables
an hour apart differed by a fifth. So the figures are taken in pairs. In a
pair the program and the baseline run at the same time, each on its own Wine
desktop, and are measured in turns (who goes first alternates from pair to
pair): both start, then they open their windows and tile by turns; the
start figures are the medians over that start and START_RUNS more starts of
each, again by turns. Everything of a pair runs on the same processors (the
least busy ones when the pair starts; the X server and the prefix's
wineserver are moved there too) at a raised priority (NICE). Each pair gives
one ratio per figure, and the table gives the median of those ratios with
their spread. Pairs are added until the medians of two halves of the
pairs (each with both orders alike) agree within STABLE on every ratio (at least MIN_PAIRS, at most
MAX_PAIRS), so that a second run gives the same ratios within about that
much.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import os
import statistics
import subprocess
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from harness import CASCADA, DOUBLE_TITLE, HORIZONTAL, Failure, Session, build_dir  # noqa: E402

MIN_PAIRS = int(os.environ.get("ZAFIREL_BENCH_MIN_PAIRS", "8"))
MAX_PAIRS = int(os.environ.get("ZAFIREL_BENCH_MAX_PAIRS", "30"))
STABLE = float(os.environ.get("ZAFIREL_BENCH_STABLE", "0.05"))
CPU_COUNT = int(os.environ.get("ZAFIREL_BENCH_CPUS", "4"))  # processors a pair runs on
# While a pair runs, it and the servers it talks to run at this nice value, so
# other work on the machine preempts it less (root only; otherwise left as is).
NICE = int(os.environ.get("ZAFIREL_BENCH_NICE", "-5"))
# A start varies by a sixth from one to the next (Wine's own start-up), so
# each pair also starts each executable this many more times.
START_RUNS = int(os.environ.get("ZAFIREL_BENCH_START_RUNS", "1"))
WINDOWS = 100
CHUNK = 11  # windows opened at a time, by turns
# Private bytes grow in steps (Wine commits its heap 64 KiB at a time; the
# Unix heap under it was seen growing 132 KiB at once), so over 100 windows a
# step is worth more than half a KiB per window: the baseline's slope read
# 3.47 KiB in 7 pairs of 8 while its resident memory grew by 4.23 KiB per
# window. Over 397 windows the two agree within a tenth.
MEMORY_WINDOWS = int(os.environ.get("ZAFIREL_BENCH_MEMORY_WINDOWS", "397"))
# Open when the closes start: fewer windows for memory open none beyond the timings' WINDOWS.
OPEN_WINDOWS = max(WINDOWS, MEMORY_WINDOWS)
# The baseline loads the library without the checks the program makes first
# (the runtime's registration, the library file's headers and version, the
# executable's folder as the current directory); with this it makes them too,
# as a bare program writes them.
BASELINE_CHECKS = os.environ.get("ZAFIREL_BENCH_BASELINE_CHECKS", "") == "1"
TILINGS = 2  # per run
CLOSES = 2 * CHUNK  # windows closed one by one, by turns, before the frame closes
GROWTH_CHUNKS = 3  # the first and the last chunks opened whose time per window is compared
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "ole32.dll", "oleaut32.dll",
               "advapi32.dll", "shell32.dll", "msvcrt.dll", "version.dll", "uxtheme.dll", "shlwapi.dll",
               "comdlg32.dll", "winspool.drv", "ntdll.dll"}
TARGETS = {"start": 1.25, "per_window": 1.25, "tile": 1.1, "memory": 1.10, "close_one": 1.10,
           "close_frame": 1.10, "close_frame_some": 1.10}
SIZE_TARGET_KIB = 300
ALLOWED_CPUS = os.sched_getaffinity(0)  # a run under taskset keeps to its processors


def close_frame(session, exe):
    """The frame's Close: how long until the process ended, in ms."""
    closed = session.ask("close-frame 120000", timeout=150)
    if closed["exit_code"] != 0:
        raise Failure(f"{exe.name} ended with exit code {closed['exit_code']}")
    session.wait_exit(60)
    last = (session.record() or [""])[-1]
    if last != "detach live=0":
        raise Failure(f"{exe.name}: the double's record ends with '{last}', not 'detach live=0'")
    return closed["elapsed_us"] / 1000


def measure_start(exe, tag):
    """A run that only starts the executable: its start figures."""
    with Session(f"bench-{tag}", exe=exe) as session:
        start = session.ask(f"wait-page 60000 {DOUBLE_TITLE}")
        close_frame(session, exe)
        return {"window": start["window_us"] / 1000, "start": start["page_us"] / 1000}


def measure_frame_close(exes, order):
    """Both executables at once again, each with WINDOWS windows opened by
    turns, then each frame closed, by turns: the close of a frame with fewer
    windows than the pair's own, in ms."""
    sessions = {}
    try:
        for name in order:
            sessions[name] = Session(f"bench-{name}", exe=exes[name]).start()
            sessions[name].ask(f"wait-page 60000 {DOUBLE_TITLE}")
        open_chunks(sessions, order, 1, WINDOWS, lambda *_: None)
        return {name: close_frame(sessions[name], exes[name]) for name in order}
    finally:
        for session in sessions.values():
            session.stop()


def slope(segments):
    """Least-squares growth per window through (windows, bytes) readings,
    one line per segment with the slope common to all: each segment may
    start higher than the last one ended (the tiling between them keeps some
    memory once), and only the growth within a segment is counted."""
    covariance = variance = 0.0
    for points in segments:
        mean_n = statistics.fmean(n for n, _ in points)
        mean_v = statistics.fmean(v for _, v in points)
        covariance += sum((n - mean_n) * (v - mean_v) for n, v in points)
        variance += sum((n - mean_n) ** 2 for n, _ in points)
    return covariance / variance


# What the double records of each call an executable makes of the runtime,
# by the WebView2 method asked for (a line's first word; the record's other
# lines are the runtime's own calls to the executable: completions, events).
RUNTIME_CALLS = {
    "environment": "CreateCoreWebView2EnvironmentWithOptions",
    "controller": "CreateCoreWebView2Controller",
    "add": "add_* (an event registration)",
    "bounds": "put_Bounds",
    "visible": "put_IsVisible",
    "focus": "MoveFocus",
    "moved": "NotifyParentWindowPositionChanged",
    "navigate": "Navigate",
    "remove": "remove_*",
    "close": "Close",
}
CALL_PHASES = [("opened", "per window opened"), ("tiling", "per tiling"), ("closed", "per window closed"),
               ("frame_closed", "per window at the frame's close")]


def runtime_calls(lines, per):
    """The runtime calls among record lines, counted by method, divided by `per`."""
    counts = {method: 0.0 for method in RUNTIME_CALLS}
    for line in lines:
        method = line.split(" ", 1)[0]
        if method in counts:
            counts[method] += 1 / per
    return counts


class Recorded:
    """The double's record of a session, read in phases: each phase's lines
    are the ones written since the last mark."""

    def __init__(self, session):
        self.session = session
        self.mark()

    def mark(self):
        self.seen = len(self.session.record())

    def since_mark(self):
        lines = self.session.record()[self.seen:]
        self.mark()
        return lines


def open_chunks(sessions, order, first, last, on_chunk):
    """Windows `first`..`last` - 1 opened by turns, CHUNK at a time; on_chunk(name, count, opened answer, windows now)."""
    for opened in range(first, last, CHUNK):
        count = min(CHUNK, last - opened)
        for name in order:
            answer = sessions[name].ask(f"open {count} 120000 {DOUBLE_TITLE}", timeout=150)
            on_chunk(name, count, answer, opened + count)


def close_windows(sessions, order):
    """CLOSES times, the active window's Close, by turns: the times in ms."""
    times = {name: [] for name in order}
    active = {name: sessions[name].state()["mdiclient"]["active_child"] for name in order}
    for _ in range(CLOSES):
        for name in order:
            closed = sessions[name].ask(f"close-child {active[name]} 30000", timeout=60)
            times[name].append(closed["elapsed_us"] / 1000)
            active[name] = closed["active"]
    return times


def measure_pair(exes, order):
    """Both executables running at once, each on its own Wine desktop, measured
    in turns: each figure of one is taken right next to the same figure of the
    other, so a burst of load elsewhere on the machine meets both alike."""
    sessions = {}
    try:
        starts, figures = {}, {name: {} for name in order}
        for name in order:
            sessions[name] = Session(f"bench-{name}", exe=exes[name]).start()
            starts[name] = sessions[name].ask(f"wait-page 60000 {DOUBLE_TITLE}")
        records = {name: Recorded(sessions[name]) for name in order}
        calls = {name: {} for name in order}
        # The windows are opened by turns, CHUNK at a time: the two runs
        # meet the same load within a fraction of a second. Memory is read
        # before and after each chunk.
        samples = {name: [(1, *sessions[name].memory())] for name in order}
        opening = {name: 0.0 for name in order}
        chunks = {name: [] for name in order}

        def opened(name, count, answer, windows):
            opening[name] += answer["ready_us"] / 1000
            chunks[name].append(answer["ready_us"] / 1000 / count)
            samples[name].append((windows, *sessions[name].memory()))

        open_chunks(sessions, order, 1, WINDOWS, opened)
        for name in order:
            figures[name]["per_window"] = opening[name] / (WINDOWS - 1)
            calls[name]["opened"] = runtime_calls(records[name].since_mark(), WINDOWS - 1)
        tiles = {name: [] for name in order}
        for _ in range(TILINGS):
            for name in order:
                sessions[name].ask(f"send-command {CASCADA}", timeout=120)
                records[name].mark()
                tiles[name].append(sessions[name].ask(f"send-command {HORIZONTAL}", timeout=120)["elapsed_us"])
                calls[name]["tiling"] = runtime_calls(records[name].since_mark(), 1)
        after_tiling = {name: [(WINDOWS, *sessions[name].memory())] for name in order}

        def opened_for_memory(name, count, answer, windows):
            chunks[name].append(answer["ready_us"] / 1000 / count)
            after_tiling[name].append((windows, *sessions[name].memory()))

        open_chunks(sessions, order, WINDOWS, MEMORY_WINDOWS, opened_for_memory)
        for name in order:
            for key, field in (("memory", 1), ("resident", 2)):
                segments = [[(reading[0], reading[field]) for reading in part]
                            for part in (samples[name], after_tiling[name])]
                figures[name][key] = slope(segments) / 1024
            first = statistics.fmean(chunks[name][:GROWTH_CHUNKS])
            last = statistics.fmean(chunks[name][-GROWTH_CHUNKS:])
            figures[name].update({"open_first": first, "open_last": last, "open_growth": last / first})
            records[name].mark()
        closes = close_windows(sessions, order)
        for name in order:
            figures[name]["close_one"] = statistics.median(closes[name])
            calls[name]["closed"] = runtime_calls(records[name].since_mark(), CLOSES)
        for name in order:
            figures[name]["close_frame"] = close_frame(sessions[name], exes[name])
            calls[name]["frame_closed"] = runtime_calls(records[name].since_mark(), OPEN_WINDOWS - CLOSES)
            figures[name].update({
                "window": starts[name]["window_us"] / 1000,
                "start": starts[name]["page_us"] / 1000,
                "tile": statistics.median(tiles[name]) / 1000,
                "calls": calls[name],
            })
        return figures
    finally:
        for session in sessions.values():
            session.stop()


# -- where a pair runs ----------------------------------------------------------


def cpu_busy_times():
    """Per processor: (busy, total) jiffies so far."""
    times = {}
    for line in Path("/proc/stat").read_text().splitlines():
        name, *fields = line.split()
        if name.startswith("cpu") and name != "cpu":
            values = [int(v) for v in fields]
            idle = values[3] + (values[4] if len(values) > 4 else 0)
            times[int(name[3:])] = (sum(values) - idle, sum(values))
    return times


def least_busy_cpus(count):
    """The `count` processors (of those this process may use) that were least busy over half a second."""
    before = cpu_busy_times()
    time.sleep(0.5)
    after = cpu_busy_times()

    def load(cpu):
        busy = after[cpu][0] - before[cpu][0]
        total = after[cpu][1] - before[cpu][1]
        return busy / total if total else 1.0

    ranked = sorted((cpu for cpu in ALLOWED_CPUS if cpu in after and cpu in before), key=lambda cpu: (load(cpu), cpu))
    return set(ranked[:max(1, min(count, len(ranked)))])


def processes_serving_this_run():
    """The long-lived processes both runs of a pair talk to: this prefix's
    wineserver and the X server of this display."""
    prefix = os.environ.get("WINEPREFIX", str(build_dir() / "wineprefix")).encode()
    display = os.environ.get("DISPLAY", "").encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            argv = (entry / "cmdline").read_bytes().split(b"\0")
            name = os.path.basename(argv[0])
            if name.startswith(b"wineserver"):
                environ = (entry / "environ").read_bytes().split(b"\0")
                if b"WINEPREFIX=" + prefix in environ:
                    found.append(int(entry.name))
            elif name == b"Xvfb" and display and display in argv[1:]:
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def pin(cpus, nice):
    """This process (and so everything it starts) and the shared servers onto
    these processors, at this nice value where that is allowed."""
    for pid in [0] + processes_serving_this_run():
        try:
            for task in Path(f"/proc/{pid or os.getpid()}/task").iterdir():
                os.sched_setaffinity(int(task.name), cpus)
                try:
                    os.setpriority(os.PRIO_PROCESS, int(task.name), nice)
                except PermissionError:
                    pass
        except OSError:
            pass  # a server that just ended; the next wine command starts one here


def unpin():
    pin(ALLOWED_CPUS, 0)


# -- the table ------------------------------------------------------------------


def imports(exe):
    out = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True,
                         check=True).stdout
    return sorted(line.split(":", 1)[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line)


def ratio(program, baseline):
    return program / baseline if baseline else float("inf")


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def opened_chunks():
    """(first window, last window) of every chunk a pair opens, in order."""
    return [(start + 1, min(start + CHUNK, end))
            for begin, end in ((1, WINDOWS), (WINDOWS, MEMORY_WINDOWS)) for start in range(begin, end, CHUNK)]


FIRST_CHUNK = (opened_chunks()[0][0], opened_chunks()[:GROWTH_CHUNKS][-1][1])
LAST_CHUNK = (opened_chunks()[-GROWTH_CHUNKS:][0][0], opened_chunks()[-1][1])
ROWS = [
    ("start", "process start to first window's page (ms)"),
    ("window", "process start to first window (ms)"),
    ("per_window", f"opening {WINDOWS} windows, per window (ms)"),
    ("tile", f"tiling {WINDOWS} windows (ms)"),
    ("memory", "private bytes per open window (KiB)"),
    ("resident", "  resident private memory per window (KiB)"),
    ("open_first", f"opening windows {FIRST_CHUNK[0]}-{FIRST_CHUNK[1]}, per window (ms)"),
    ("open_last", f"opening windows {LAST_CHUNK[0]}-{LAST_CHUNK[1]}, per window (ms)"),
    ("open_growth", "  the last of these over the first"),
    ("close_one", f"closing one window of {OPEN_WINDOWS} (ms)"),
    ("close_frame", f"closing the frame with {OPEN_WINDOWS - CLOSES} windows (ms)"),
    ("close_frame_some", f"closing the frame with {WINDOWS} windows (ms)"),
]


def pair_ratios(pairs, key):
    return [ratio(p[key], b[key]) for p, b in pairs]


def halves_gap(pairs):
    """Per figure: how far apart the median ratios of two halves of the pairs
    lie, each half with as many pairs of either order (pairs 1, 2, 5, 6, ...
    against 3, 4, 7, 8, ...)."""
    first = [pair for i, pair in enumerate(pairs) if i % 4 < 2]
    second = [pair for i, pair in enumerate(pairs) if i % 4 >= 2]
    if not first or not second:
        return {key: float("inf") for key, _ in ROWS}
    return {key: abs(statistics.median(pair_ratios(first, key)) - statistics.median(pair_ratios(second, key)))
            for key, _ in ROWS}


def print_table(pairs, sizes):
    def figures(values):
        return f"{statistics.median(values):.2f} [{min(values):.2f}-{max(values):.2f}]"

    gaps = halves_gap(pairs)
    print(f"\n{'':44} {'program':>22} {'baseline':>22} {'ratio':>6} {'ratio spread':>24} {'halves':>8}  target")
    missed = []
    for key, label in ROWS:
        ratios = pair_ratios(pairs, key)
        median = statistics.median(ratios)
        low, high = quartiles(ratios)
        spread = f"{low:.2f}-{high:.2f} ({min(ratios):.2f}-{max(ratios):.2f})"
        target = TARGETS.get(key)
        verdict = "" if target is None else f"<= {target:.2f}  {'ok' if median <= target else 'MISSED'}"
        if target is not None and median > target:
            missed.append(label)
        print(f"{label:44} {figures([p[key] for p, _ in pairs]):>22} {figures([b[key] for _, b in pairs]):>22} "
              f"{median:6.2f} {spread:>24} {gaps[key]:8.3f}  {verdict}")
    program_kib, baseline_kib = sizes["program"] / 1024, sizes["baseline"] / 1024
    size_ok = program_kib <= SIZE_TARGET_KIB
    print(f"{'executable size (KiB)':44} {program_kib:22.1f} {baseline_kib:22.1f} {program_kib / baseline_kib:6.2f} "
          f"{'':24} {'':8}  <= {SIZE_TARGET_KIB} KiB  {'ok' if size_ok else 'MISSED'}")
    if not size_ok:
        missed.append("executable size")
    return missed


def print_calls(pairs):
    """The runtime calls of each executable per phase, side by side: medians over the pairs."""
    def median(side, phase, method):
        return statistics.median(pair[side]["calls"][phase][method] for pair in pairs)

    heads = "".join(f"{label:>34}" for _, label in CALL_PHASES)
    print(f"\nruntime calls (the double's record; program / baseline)\n{'':44}{heads}")
    for method, name in RUNTIME_CALLS.items():
        cells = [(median(0, phase, method), median(1, phase, method)) for phase, _ in CALL_PHASES]
        if any(p or b for p, b in cells):
            print(f"{name:44}" + "".join(f"{f'{p:.2f} / {b:.2f}':>34}" for p, b in cells))


def run_pair(index, exes):
    cpus = least_busy_cpus(CPU_COUNT)
    pin(cpus, NICE)
    try:
        # Alternate who goes first, so neither always meets a warmer machine.
        order = ["program", "baseline"] if index % 2 == 0 else ["baseline", "program"]
        figures = measure_pair(exes, order)
        starts = {name: [figures[name]] for name in order}
        for run in range(START_RUNS):
            for name in order if run % 2 else reversed(order):
                starts[name].append(measure_start(exes[name], name))
        for name in order:
            for key in ("window", "start"):
                figures[name][key] = statistics.median(run[key] for run in starts[name])
        for name, elapsed in measure_frame_close(exes, order).items():
            figures[name]["close_frame_some"] = elapsed
    finally:
        unpin()
    cpu_list = ",".join(map(str, sorted(cpus)))
    print(f"pair {index + 1} on cpus {cpu_list} ({order[0]} first): "
          + ", ".join(f"{key} {figures['program'][key]:.2f}/{figures['baseline'][key]:.2f}"
                      f"={ratio(figures['program'][key], figures['baseline'][key]):.2f}" for key, _ in ROWS),
          flush=True)
    return figures["program"], figures["baseline"]


def main():
    if BASELINE_CHECKS:
        os.environ["ZAFIREL_BASELINE_CHECKS"] = "1"  # read by the baseline only
    bin_dir = build_dir() / "bin"
    exes = {"program": bin_dir / "Zafirel.exe", "baseline": bin_dir / "ZafirelBaseline.exe"}
    pairs = []
    started = time.monotonic()
    while len(pairs) < MAX_PAIRS:
        pairs.append(run_pair(len(pairs), exes))
        if len(pairs) >= MIN_PAIRS and len(pairs) % 4 == 0 and max(halves_gap(pairs).values()) <= STABLE:
            break
    sizes = {name: exe.stat().st_size for name, exe in exes.items()}
    missed = print_table(pairs, sizes)
    print_calls(pairs)
    dlls = imports(exes["program"])
    others = [dll for dll in dlls if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-")]
    print(f"\nZafirel.exe imports: {', '.join(dlls)}")
    print("  only Windows' own DLLs (WebView2Loader.dll is loaded at run time)" if not others
          else f"  NOT Windows' own: {', '.join(others)}")
    stable = max(halves_gap(pairs).values()) <= STABLE
    print(f"{len(pairs)} pairs in {time.monotonic() - started:.0f} s, each on the {CPU_COUNT} least busy processors at nice {NICE}; "
          "program and baseline: median [min-max] of the runs; ratio: median of the pairs' ratios, "
          "spread: quartiles (min-max); halves: gap between the medians of two halves of the pairs "
          f"({'all' if stable else 'NOT all'} within {STABLE})")
    print("the baseline made the program's checks before loading the library" if BASELINE_CHECKS
          else "the baseline loaded the library without the program's checks")
    if missed or others:
        print("targets missed: " + ", ".join(missed + others))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        sys.exit(f"bench: {failure}")
