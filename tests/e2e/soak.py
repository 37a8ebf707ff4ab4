"""Soak: hundreds of browser windows opened and closed in one run leave nothing behind.

Every window is opened with a real click on the toolbar's New button. Most
are closed with the close command that their close box sends (WM_SYSCOMMAND
SC_CLOSE, posted by the driver: a caption click costs a hundred hit tests
to aim); every CLICK_EVERY-th close is a real click on the close box. Every
EARLY_EVERY-th window is closed while the double is still creating its web
view (it takes DELAY_MS for each step), the others once they show their page.
About every END_EVERY cycles the browser process ends under a window showing
its page, which must get its page back in the new process before it closes;
never sooner than END_SPACING_S after the last recovery, which the program
would take for a crash loop.

Counted before (after a warm-up) and after: every window of the process, GDI
objects, kernel handles, private bytes; USER objects where the system can
count them (not under Wine, whose GetGuiResources is a stub: there the
window count stands for them). Wine gives no GDI count for another process
either; its "gdi" debug channel prints the process's own count with every
allocation and release, and that is read from the program's stderr.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import os
import re
import time

from harness import (CHILD_CAPTION, DOUBLE_TITLE, LATER_PAGE, NEW, SKIPPED_EXIT_CODE, Failure, Session, Skipped,
                     expect, log, wait_until)

CYCLES = int(os.environ.get("ZAFIREL_SOAK_CYCLES", "500"))
WARM_UP = 10
EARLY_EVERY = 3
CLICK_EVERY = 25
DELAY_MS = 250
END_EVERY = 50
END_SPACING_S = 35  # the program's crash-loop window is 30 s
TOLERANCE = {"windows": 0, "user": 0, "gdi": 4, "handles": 4}
# Private bytes may grow by this much besides the double's own record, which
# it keeps in memory by design (two bytes a character, twice that while its
# string doubles its capacity).
PRIVATE_BYTES_SLACK = 512 << 10
NO_WINDOW = "00000000"  # how the driver writes a null window handle
GDI_COUNT = re.compile(rb"(?:allocated|freed) NTGDI_OBJ_\w+ \w+ (\d+)/\d+")


class Soak:
    def __init__(self, exe=None):
        self.session = Session("soak", exe=exe, script=f"delay-ms={DELAY_MS}", wine_debug="-all,trace+gdi")
        self.early_hosts = []
        self.late_hosts = []
        self.ends = 0
        self.next_end = WARM_UP  # one in the warm-up: what the first recovery makes once is not growth
        self.last_recovery = None

    def children(self):
        return self.session.ask("children").get("children", [])

    def gdi_count(self):
        """The last count Wine's gdi channel printed."""
        with open(self.session.stderr_path, "rb") as stderr:
            stderr.seek(max(0, os.path.getsize(self.session.stderr_path) - (1 << 20)))
            found = GDI_COUNT.findall(stderr.read())
        return int(found[-1]) if found else -1

    def counts(self):
        """Once every window closed early has had its late completion, and the
        object counts have stopped changing."""
        def completed():
            done = {line.split()[1] for line in self.session.record_lines("controller-done parent=")}
            return all(f"parent={host}" in done for host in self.early_hosts)

        wait_until(completed, "the late completions of the windows closed early", 30)
        last = {}

        def settled():
            counts = self.session.counts()
            if counts["gdi"] < 0:
                counts["gdi"] = self.gdi_count()
            steady = all(last.get(key) == counts[key] for key in TOLERANCE)
            last.update(counts)
            return counts if steady else None

        counts = wait_until(settled, "the object counts to settle", 30, 0.2)
        counts["record_chars"] = sum(len(line) + 1 for line in self.session.record())
        return counts

    def cycle(self, number, new_point):
        early = number % EARLY_EVERY == 0
        self.session.mouse.click(new_point)
        # The window is listed as soon as it exists, its host control an instant
        # later: a loaded machine shows the gap, and a window without its host
        # would be watched under a null handle.
        children = wait_until(lambda: (lambda c: c if len(c) == 1 and c[0]["host"] != NO_WINDOW else None)(
            self.children()), f"cycle {number}: the new window and its host", 10, 0.01)
        child = children[0]
        # A slow machine may show the page before the close gets there: that
        # window is then closed as any other, and the record tells them apart.
        if early and child["caption"] == CHILD_CAPTION:
            self.early_hosts.append(child["host"])
        else:
            wait_until(lambda: (self.children() or [{}])[0].get("caption") == DOUBLE_TITLE + LATER_PAGE,
                       f"cycle {number}: the later start page", 10, 0.01)
            self.late_hosts.append(child["host"])
            if self.end_due(number):
                self.end_browser_process(number, child)
        self.close(child, by_click=number % CLICK_EVERY == 0)
        wait_until(lambda: not self.children(), f"cycle {number}: the window to go", 10, 0.01)

    def end_due(self, number):
        return number >= self.next_end and (self.last_recovery is None or
                                            time.monotonic() - self.last_recovery >= END_SPACING_S)

    def end_browser_process(self, number, child):
        """Ends the browser process under the window; returns once its page is back from the next environment."""
        self.session.ask(f"post-registered {child['view']} WV2FakeFailBrowserProcess")
        environment = self.ends + 2
        suffix = f" environment={environment} process={environment}"

        def recovered():
            lines = self.session.record_lines(f"controller parent={child['host']}")
            return (lines and lines[-1].endswith(suffix) and
                    (self.children() or [{}])[0].get("caption") == DOUBLE_TITLE + LATER_PAGE)

        wait_until(recovered, f"cycle {number}: the page back from environment {environment}", 20, 0.01)
        self.ends += 1
        self.next_end = number + END_EVERY
        self.last_recovery = time.monotonic()

    def close(self, child, by_click):
        if by_click:
            self.session.mouse.click(self.session.points(child["hwnd"])["close"])
        else:
            self.session.ask(f"close {child['hwnd']}")

    def check_record(self):
        record = self.session.record()
        done = {}
        navigated = set()
        closed = set()
        for line in record:
            if line.startswith("controller-done parent="):
                host, hr = line.split()[1][len("parent="):], line.split()[2]
                done[host] = hr
            elif line.startswith("navigate parent="):
                navigated.add(line.split()[1][len("parent="):])
            elif line.startswith("close parent="):
                closed.add(line.split()[1][len("parent="):])
        # The double completes with success only while the host window still
        # exists: such a window was not closed during creation after all (the
        # machine was slower than the double's delay) and must have behaved as
        # any window whose web view was handed over: closed with it.
        in_time = [h for h in self.early_hosts if done.get(h) != "hr=0x00000000"]
        too_late = [h for h in self.early_hosts if done.get(h) == "hr=0x00000000"]
        if too_late:
            log(f"  {len(too_late)} of {len(self.early_hosts)} early closes came after the web view was ready")
        expect(len(in_time) * 2 >= CYCLES // EARLY_EVERY,
               f"only {len(in_time)} windows were closed during creation: the soak no longer tests that")
        expect(all(done.get(h) is not None for h in in_time),
               "a window closed during creation got no late completion")
        expect(not navigated.intersection(in_time), "a window closed during creation navigated")
        expect(all(h in navigated for h in self.late_hosts), "a window that showed its page never navigated")
        expect(all(h in closed for h in self.late_hosts + too_late), "a web view handed over was never closed")

    def run(self):
        session = self.session
        with session:
            session.wait_state(lambda s: [c["caption"].startswith(DOUBLE_TITLE) for c in session.children(s)] == [True],
                               "the first window's page")
            new_point = session.button(session.state(), NEW)["click"]
            session.ask(f"close {self.children()[0]['hwnd']}")
            wait_until(lambda: not self.children(), "the first window to go")
            for number in range(1, WARM_UP + 1):
                self.cycle(number, new_point)
            before = self.counts()
            log(f"  after {WARM_UP} warm-up cycles: {before}")
            started = time.monotonic()
            self.early_hosts.clear()
            self.late_hosts.clear()
            ends_before = self.ends
            for number in range(1, CYCLES + 1):
                self.cycle(number, new_point)
                if number % 100 == 0:
                    log(f"  {number} cycles, {time.monotonic() - started:.0f} s")
            after = self.counts()
            log(f"  after {CYCLES} more cycles ({len(self.early_hosts)} closed during creation, "
                f"{self.ends - ends_before} browser-process ends): {after}")
            expect(self.ends > ends_before or CYCLES < END_EVERY * 4,
                   "no browser-process end in the measured cycles: the soak no longer tests that")
            self.compare(before, after)
            self.check_record()
            session.mouse.click(new_point)
            session.wait_captions([DOUBLE_TITLE + LATER_PAGE])
            session.screen.shot()
            session.finish()

    @staticmethod
    def compare(before, after):
        for key, tolerance in TOLERANCE.items():
            if before[key] < 0 or after[key] < 0:
                log(f"  {key}: not countable here")
                continue
            growth = after[key] - before[key]
            log(f"  {key}: {before[key]} -> {after[key]} ({growth:+d}, allowed +-{tolerance})")
            expect(abs(growth) <= tolerance, f"{key} went from {before[key]} to {after[key]}")
        record_growth = (after["record_chars"] - before["record_chars"]) * 4
        allowed = PRIVATE_BYTES_SLACK + record_growth
        growth = after["private_bytes"] - before["private_bytes"]
        log(f"  private bytes: {before['private_bytes']} -> {after['private_bytes']} ({growth:+d}, allowed "
            f"+{allowed}: 512 KiB and the double's record, {record_growth} bytes)")
        expect(growth <= allowed, "private bytes grew beyond the tolerance")


def main():
    started = time.monotonic()
    try:
        Soak().run()
    except Failure as failure:
        log(f"== soak: FAILED: {failure}")
        return 1
    except Skipped as reason:
        log(f"== soak: SKIPPED: {reason}")
        return SKIPPED_EXIT_CODE
    log(f"== soak: passed in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
