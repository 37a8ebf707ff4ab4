// What the program does when the runtime's browser process ends, taking every
// window's page with it: it asks the loader once for a new environment (a new
// browser process), and every browser window still open makes its web view
// again on it and goes back to its page, as a desktop browser does after its
// process crashed. Windows opened meanwhile wait for the new environment, and
// a window whose first web view the end cut short makes it there too. When
// that cannot work (the new environment is refused or fails, or the process
// ends again soon after a recovery: a crash loop) the user is told once that
// pages can no longer be shown, and the windows stay without pages.
//
// One object for the run, made at start-up and owned by the loader whose
// renewals it answers. Each window hears of the end from its own browser and
// asks here; only the first to ask of an end starts the renewal, and a window
// whose web view was on an environment the loader has since replaced heard of
// an end already handled.
#pragma once
#include "Classes.h"
#include "uWVMessageQueue.h"

#include <windows.h>

struct ICoreWebView2Environment;

namespace wv
{
class TWVLoader;
}

// An end this soon after the last recovery got its environment counts as a
// crash loop.
inline constexpr DWORD CrashLoopMs = 30'000;

// What the user is told once the runtime's browser process has ended for good.
inline constexpr wchar_t BrowserProcessGoneMessage[] =
    L"The WebView2 Runtime's browser process has ended: no window can show pages any more. "
    L"The windows stay until you close them. Start the program again to show pages.";

// Whether an end at `NowTick` comes within CrashLoopMs of the recovery that
// got its environment at `RecoveredTick` (GetTickCount values, which wrap
// after 49.7 days: the difference still holds).
bool IsCrashLoop(DWORD RecoveredTick, DWORD NowTick);

class TBrowserRecovery : public vcl::TComponent
{
public:
    enum class TState : unsigned char
    {
        // Pages are shown; the browser process has not ended yet.
        Serving,
        // An end was heard: the loader is asking for the new environment.
        Renewing,
        // The new environment came at FRecoveredAt; an end of it before
        // CrashLoopMs have passed is a crash loop.
        Recovered,
        // The new environment failed inside the runtime's answer: pages are
        // gone, and the box saying so waits for the message loop.
        GivingUp,
        // Pages are gone for the rest of the run, and the user has been told.
        GaveUp,
    };

    using TTickSource = DWORD(WINAPI*)();

    // Made by Start; public for vcl::Create.
    TBrowserRecovery(vcl::TComponent* AOwner, wv::TWVLoader& Loader, TTickSource Now);

    // Makes the recovery of `Loader`'s shared environment, owned by the loader,
    // and binds it to the loader's renewals, once for the run. `Now` tells the
    // time the crash-loop window is measured in.
    static TBrowserRecovery& Start(wv::TWVLoader& Loader, TTickSource Now = &::GetTickCount);
    // The recovery Start made for the process-wide loader, or null.
    static TBrowserRecovery* Find();

    TState State() const { return FState; }

    // From the message loop, for a window whose browser reported that the
    // browser process behind its web view, made on `EndedOn`, ended: whether
    // the window makes its web view again (RecreateBrowser). True while the
    // environment is renewed or once it has been, the first window to ask of
    // an end starting the renewal. False once pages are gone for the run: the
    // user is told then, once, at once.
    bool WebViewComesBackAfterEnd(ICoreWebView2Environment* EndedOn);

    // For a window whose web view could not be made on `FailedOn`: whether that
    // was the end of the environment's browser process, which is being or has
    // been recovered from (the runtime then fails the creation with
    // ERROR_INVALID_STATE, but so it may for other reasons): the window then
    // makes its web view on the new environment instead of reporting the
    // failure.
    bool WebViewComesBackAfterFailure(ICoreWebView2Environment* FailedOn) const;

private:
    // Whether the end of `Environment`'s browser process is one acted on
    // already: its renewal is under way, or it has been replaced.
    bool EndKnown(ICoreWebView2Environment* Environment) const;
    bool GiveUp();
    void TellUser();
    void EnvironmentRenewed(vcl::TObject* Sender, HRESULT Result);

    // The loader owns this object and outlives it.
    wv::TWVLoader& FLoader;
    TTickSource FNow;
    TState FState = TState::Serving;
    DWORD FRecoveredAt = 0;
    // The box of a renewal that failed inside the runtime's answer waits here.
    wv::TMessageQueue FQueue;
};
