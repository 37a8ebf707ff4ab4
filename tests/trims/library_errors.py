"""Standard library errors thrown inside the release program are stopped where it stops every failure.

The program links the toolchain's size trims (src/trims), which replace the
library's throw functions. This runs the probe (ThrowProbe.cpp: the program
as it is linked, plus a hook) beside the double and makes each error of the
table in a COM callback (a document title that names it) and in a window
procedure (the registered window message of that name, posted to a browser
window). Each must come from the trims' throw functions (the probe names the
type it saw on the error's way through), be reported with the debug-output
line the program writes for any failure stopped there, and leave the program
running: it opens another window and ends normally.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import (CHILD_CAPTION, NEW, Failure, Session, build_dir, expect, log, run_scenarios, scenario_table,
                     wait_until)

ERRORS = ["ZafirelProbe.VectorAtOutOfRange", "ZafirelProbe.WStringTooLong"]
# What the program writes when it stops a failure (src/vcl/Controls.cpp, src/webview/uWVBrowser.cpp).
STOPPED_AT_WINDOW_PROCEDURE = "Zafirel: an exception was stopped at a window procedure"
STOPPED_AT_CALLBACK = "WebView2: an exception left an event handler and was dropped"
# The trims throw one error type of their own for the logic_error family.
TRIMS_ERROR_TYPE = "TLibraryError"

scenarios, scenario = scenario_table()


def debug_lines(session, start):
    """The program's debug-output lines that start so."""
    return [line for line in session.debug_output() if line.startswith(start)]


def wait_for_lines(session, start, what, timeout=20.0):
    """Until the program has written lines that start so; a program that ended fails at once."""
    def probe():
        if not session.state()["running"]:
            raise Failure(f"the program ended while waiting for {what}")
        return debug_lines(session, start)
    try:
        lines = wait_until(probe, what, timeout)
    except Failure as failure:
        raise Failure(f"{failure}; the program's debug output: {session.debug_output()}") from None
    log(f"  {lines[-1]}")
    return lines


def check_thrown_by_trims(session, error):
    seen = wait_for_lines(session, f"ZafirelProbe: {error} threw", f"the probe to throw {error}", 5)
    expect(all(TRIMS_ERROR_TYPE in line for line in seen),
           f"{error} was not the size trims' error (are they linked into the program?): {seen}")


@scenario
def library_errors():
    probe = build_dir() / "bin" / "ZafirelProbe.exe"
    for error in ERRORS:
        log(f"-- {error}")
        with Session(f"library_errors-{error}", exe=probe, script=f"title={error}",
                     catch_debug_output=True) as session:
            # The first window's page: its title makes the error in the title's callbacks.
            wait_for_lines(session, STOPPED_AT_CALLBACK, f"{error} stopped at a COM callback")
            check_thrown_by_trims(session, error)
            state = session.wait_child_count(1)
            child = state["children"][0]
            expect(child["caption"] == CHILD_CAPTION, f"the window took the caption {child['caption']!r}")
            expect(not debug_lines(session, STOPPED_AT_WINDOW_PROCEDURE), "a window procedure stopped an error early")

            session.ask(f"post-registered {child['hwnd']} {error}")
            wait_for_lines(session, STOPPED_AT_WINDOW_PROCEDURE, f"{error} stopped at a window procedure")
            check_thrown_by_trims(session, error)

            # Still running: New opens a window, the frame closes, the process ends normally.
            session.ask(f"send-command {NEW}")
            session.wait_child_count(2)
            session.finish()


if __name__ == "__main__":
    sys.exit(run_scenarios(scenarios, sys.argv))
