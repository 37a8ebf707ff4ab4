// What the program does when the runtime's browser process ends, taking every
// window's page with it: it asks the loader once for a new environment (a new
// browser process), and every browser window still open makes its web view
// again on it and goes back to its page, as a desktop browser does after its
// process crashed. Windows opened meanwhile wait for the new environment.
// When that cannot work (the new environment is refused or fails, or the
// process ends again soon after a recovery: a crash loop) the user is told
// once that pages can no longer be shown, and the windows stay without pages.
//
// Each window hears of the end from its own browser; only the first to ask
// here starts the renewal. A window whose browser's web view was on an
// environment the loader has since replaced heard of an end already handled.
#pragma once
#include <windows.h>

namespace wv
{
class TWVBrowser;
}

// An end this soon after the last recovery got its environment counts as a
// crash loop.
inline constexpr DWORD CrashLoopMs = 30'000;

// Whether an end at `NowTick` comes within CrashLoopMs of the recovery that
// got its environment at `RecoveredTick` (GetTickCount values, which wrap
// after 49.7 days: the difference still holds).
bool IsCrashLoop(DWORD RecoveredTick, DWORD NowTick);

// From the message loop, for a browser window whose browser reported that
// the browser process behind its web view ended. True: the window is to make
// its web view again (RecreateBrowser), the environment being renewed or
// renewed already; false: pages are gone for the rest of the run, and the
// user has been told, once.
bool BrowserProcessEnded(const wv::TWVBrowser& Browser);
