"""CTest's fixture prefix_runtime: the WebView2 Runtime registered for the user
of the build's private Wine prefix (harness.register_runtime), which the
program that the scenarios and the smoke check start needs, beside the test
double. The prefix is the tests' own scratch place; no machine's registry is
written, and the in-process tests do not read it (each runs in a scratch
registry of its own, tests/support/ScratchRegistry.h)."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

from harness import Failure, log, register_runtime

if __name__ == "__main__":
    try:
        register_runtime()
    except Failure as failure:
        log(f"FAILED: {failure}")
        sys.exit(1)
    log("the runtime is registered for the user of the private prefix")
