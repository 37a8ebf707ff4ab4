"""A test process that crashes ends at once and says where: the test programs'
main (tests/support/CrashReport.h) reports the exception's code, its address
and the module it lies in, and ends the process, long before CTest's timeout.
Under Wine a process without that main (the program the end-to-end scenarios
start, say) ends at once too, with the exception's code and Wine's line about
the crash on stderr, where the scenarios look for it (harness.CRASH_MARKS): the
prefix starts no debugger for it (scripts/lib.sh, configure_prefix), which
with several crashing at once at times ended a process with status 0.

usage: crash_report.py WITH_TEST_MAIN [WITHOUT_IT] [-- RUNNER...]
Both are CrashingTest.cpp, built with the tests' main and with GoogleTest's
own; RUNNER (scripts/wine-exec under Wine) starts them.
"""

import re
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import CRASH_MARKS  # noqa: E402

# What winedbg writes on the process's standard output when it takes a crash.
DEBUGGER_MARK = b"Backtrace:"
BOUND_S = 15  # CTest gives a test 90 s: a crash ends well before that
# MSVC's GoogleTest catches a crash in a test's body itself; this one is to reach the main's handler.
ARGUMENTS = ["--gtest_catch_exceptions=0"]
REPORT = re.compile(r"^crashed: exception 0xC0000005 \(writing 0x0+\) at 0x[0-9A-F]+ in (.+)\+0x[0-9A-F]+\r?$",
                    re.MULTILINE)


def run(runner, program):
    """The process's (exit status, stdout, stderr, seconds), or None for the statuses if it outlived the bound."""
    started = time.monotonic()
    try:
        done = subprocess.run([*runner, program, *ARGUMENTS], capture_output=True, timeout=BOUND_S)
    except subprocess.TimeoutExpired as late:
        return None, late.stdout or b"", late.stderr or b"", time.monotonic() - started
    return done.returncode, done.stdout, done.stderr, time.monotonic() - started


def ended(name, result):
    status, out, err, seconds = result
    if status is None:
        return [f"{name} still ran after {BOUND_S} s:\n{err.decode(errors='replace')[-2000:]}"]
    if status == 0:
        return [f"{name} crashed and still exited 0"]
    print(f"{name}: exit status {status} after {seconds:.1f} s")
    return []


def with_test_main(runner, program):
    result = run(runner, program)
    problems = ended("the test process", result)
    err = result[2].decode(errors="replace")
    report = REPORT.search(err)
    if not report:
        problems.append(f"no report of the crash on its stderr:\n{err[-2000:]}")
    elif Path(report.group(1).replace("\\", "/")).name.lower() != Path(program).name.lower():
        problems.append(f"the crash is put in {report.group(1)}, not in {Path(program).name}")
    else:
        print(report.group(0).strip())
    return problems


def without_it(runner, program):
    result = run(runner, program)
    problems = ended("the process without the tests' main", result)
    err = result[2].decode(errors="replace")
    if not any(mark in err for mark in CRASH_MARKS):
        problems.append(f"none of {CRASH_MARKS} on its stderr:\n{err[-2000:]}")
    if DEBUGGER_MARK in result[1]:
        problems.append(f"a debugger ran for it (its '{DEBUGGER_MARK.decode()}' on the process's standard output)")
    return problems


def main(argv):
    runner = argv[argv.index("--") + 1:] if "--" in argv else []
    programs = argv[1:argv.index("--")] if "--" in argv else argv[1:]
    if not 1 <= len(programs) <= 2:
        sys.exit(__doc__)
    problems = with_test_main(runner, programs[0])
    if len(programs) == 2:
        problems += without_it(runner, programs[1])
    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
