"""Benchmark: the program against the bare Win32 baseline, side by side in one run.

Both executables sit in <build>/bin beside the loader's test double, run on
a Wine virtual desktop and are driven the same way, through the end-to-end
driver (tests/e2e/driver), from outside the process:

- start: from the process's creation (its kernel time stamp) to its first
  browser window, and to that window showing its page;
- open: WINDOWS more windows through the New button's command (the
  WM_COMMAND a click on it sends, sent and answered one at a time), until
  every window shows its page; per window;
- tile: the Horizontal button's command over those windows, each time after
  the Cascada button's has moved them all: the time until the program has
  answered the command (tiling windows already tiled moves nothing);
- memory: private bytes (Wine: the process's VmData, which grows in steps of
  64 KiB) after the windows minus before, per window; and, finer grained,
  the private memory in use (Linux's RssAnon);
- size: the executable's size on disk, and the DLLs it imports.

Prints medians with the spread (min-max) over the repetitions and the ratio
program / baseline against the targets.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import os
import statistics
import subprocess
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from harness import CASCADA, DOUBLE_TITLE, HORIZONTAL, Failure, Session, build_dir  # noqa: E402

REPETITIONS = int(os.environ.get("ZAFIREL_BENCH_REPETITIONS", "5"))
WINDOWS = 100
TILINGS = 2  # per repetition
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "ole32.dll", "oleaut32.dll",
               "advapi32.dll", "shell32.dll", "msvcrt.dll", "version.dll", "uxtheme.dll", "shlwapi.dll",
               "comdlg32.dll", "winspool.drv", "ntdll.dll"}
TARGETS = {"start": 1.25, "window": 1.25, "tile": 1.1, "memory": 1.25}


def measure(exe, tag):
    """One run of one executable: every figure of the table but the size."""
    with Session(f"bench-{tag}", exe=exe) as session:
        start = session.ask(f"wait-page 60000 {DOUBLE_TITLE}")
        memory_before = session.counts()["private_bytes"], session.unix_memory("RssAnon")
        opened = session.ask(f"open {WINDOWS - 1} 120000 {DOUBLE_TITLE}", timeout=150)
        memory_after = session.counts()["private_bytes"], session.unix_memory("RssAnon")
        tiles = []
        for _ in range(TILINGS):
            session.ask(f"send-command {CASCADA}", timeout=120)
            tiles.append(session.ask(f"send-command {HORIZONTAL}", timeout=120)["elapsed_us"])
        session.ask(f"close {session.frame()['hwnd']}")
        if session.wait_exit(60) != 0:
            raise Failure(f"{exe.name} ended with exit code {session.exit_code}")
        return {
            "window": start["window_us"] / 1000,
            "start": start["page_us"] / 1000,
            "per_window": opened["ready_us"] / 1000 / (WINDOWS - 1),
            "tile": statistics.median(tiles) / 1000,
            "memory": (memory_after[0] - memory_before[0]) / (WINDOWS - 1) / 1024,
            "resident": (memory_after[1] - memory_before[1]) / (WINDOWS - 1) / 1024,
        }


def imports(exe):
    out = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True,
                         check=True).stdout
    return sorted(line.split(":", 1)[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line)


def summary(values):
    return statistics.median(values), min(values), max(values)


def cell(figures):
    median, low, high = figures
    return f"{median:.2f} [{low:.2f}-{high:.2f}]"


ROWS = [
    ("start", "process start to first window's page (ms)", "start"),
    ("window", "process start to first window (ms)", None),
    ("per_window", "opening 100 windows, per window (ms)", "window"),
    ("tile", "tiling 100 windows (ms)", "tile"),
    ("memory", "private bytes per open window (KiB)", "memory"),
    ("resident", "  resident private memory per window (KiB)", None),
]


def print_table(results, sizes):
    print(f"\n{'':44} {'program':>26} {'baseline':>26} {'ratio':>7}  target")
    missed = []
    for key, label, target_key in ROWS:
        p, b = summary(results["program"][key]), summary(results["baseline"][key])
        ratio = p[0] / b[0] if b[0] else float("inf")
        target = TARGETS.get(target_key)
        verdict = "" if target is None else f"<= {target:.2f}  {'ok' if ratio <= target else 'MISSED'}"
        if target is not None and ratio > target:
            missed.append(label)
        print(f"{label:44} {cell(p):>26} {cell(b):>26} {ratio:7.2f}  {verdict}")
    program_kb, baseline_kb = sizes["program"] / 1024, sizes["baseline"] / 1024
    size_ok = program_kb <= 400
    print(f"{'executable size (KiB)':44} {program_kb:26.1f} {baseline_kb:26.1f} {program_kb / baseline_kb:7.2f}  "
          f"<= 400 KiB  {'ok' if size_ok else 'MISSED'}")
    if not size_ok:
        missed.append("executable size")
    return missed


def main():
    bin_dir = build_dir() / "bin"
    exes = {"program": bin_dir / "Zafirel.exe", "baseline": bin_dir / "ZafirelBaseline.exe"}
    results = {name: {key: [] for key, _, _ in ROWS} for name in exes}
    for repetition in range(REPETITIONS):
        # Alternate who goes first, so neither always meets a warmer machine.
        order = list(exes) if repetition % 2 == 0 else list(reversed(list(exes)))
        for name in order:
            figures = measure(exes[name], name)
            for key, value in figures.items():
                results[name][key].append(value)
            print(f"repetition {repetition + 1} {name}: " + ", ".join(f"{k} {v:.2f}" for k, v in figures.items()),
                  flush=True)
    sizes = {name: exe.stat().st_size for name, exe in exes.items()}
    missed = print_table(results, sizes)
    dlls = imports(exes["program"])
    others = [dll for dll in dlls if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-")]
    print(f"\nZafirel.exe imports: {', '.join(dlls)}")
    print("  only Windows' own DLLs (WebView2Loader.dll is loaded at run time)" if not others
          else f"  NOT Windows' own: {', '.join(others)}")
    print(f"{REPETITIONS} repetitions; median [min-max]")
    if missed or others:
        print("targets missed: " + ", ".join(missed + others))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        sys.exit(f"bench: {failure}")
