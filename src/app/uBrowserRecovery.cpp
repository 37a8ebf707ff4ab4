#include "uBrowserRecovery.h"

#include "Dialogs.h"
#include "uChildForm.h"
#include "uMainForm.h"
#include "uWVBrowser.h"
#include "uWVLoader.h"

#include <optional>
#include <utility>

namespace
{
// Once the program has stopped recovering, it stays so for the run.
bool GaveUp = false;
// Whether the user has been told: the browser process is shared by every window.
bool Told = false;
// When the last recovery got its new environment; none yet.
std::optional<DWORD> RecoveredAt;

void TellOnce()
{
    if (std::exchange(Told, true))
        return;
    vcl::ShowMessage(BrowserProcessGoneMessage);
}

void GiveUp()
{
    GaveUp = true;
    TellOnce();
}

void EnvironmentRenewed(vcl::TObject* /*Sender*/, HRESULT Result)
{
    if (SUCCEEDED(Result))
    {
        RecoveredAt = ::GetTickCount();
        return;
    }
    GaveUp = true;
    // Inside the runtime's answer: the box waits for the message loop. Better
    // a box that holds up the runtime's later calls than no word at all.
    if (!MainForm || !MainForm->PostCall(&TellOnce))
        TellOnce();
}

// Whether the end this browser reports is one the program acts on already:
// the loader is renewing its environment, or has replaced the one the
// browser's web view was on.
bool EndAlreadyHandled(const wv::TWVBrowser& Browser, const wv::TWVLoader& Loader)
{
    return Loader.RenewingEnvironment() ||
           Browser.CoreWebView2Environment() != Loader.CoreWebView2Environment();
}

bool StartRenewal(wv::TWVLoader& Loader)
{
    if (RecoveredAt && IsCrashLoop(*RecoveredAt, ::GetTickCount()))
        return false;
    Loader.OnEnvironmentRenewed = &EnvironmentRenewed;
    return Loader.RenewEnvironment();
}
} // namespace

bool IsCrashLoop(DWORD RecoveredTick, DWORD NowTick)
{
    return NowTick - RecoveredTick < CrashLoopMs;
}

bool BrowserProcessEnded(const wv::TWVBrowser& Browser)
{
    wv::TWVLoader* loader = wv::GlobalWebView2Loader();
    if (!GaveUp && loader && (EndAlreadyHandled(Browser, *loader) || StartRenewal(*loader)))
        return true;
    GiveUp();
    return false;
}
