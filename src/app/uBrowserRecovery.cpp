#include "uBrowserRecovery.h"

#include "Dialogs.h"
#include "uWVLoader.h"

bool IsCrashLoop(DWORD RecoveredTick, DWORD NowTick)
{
    return NowTick - RecoveredTick < CrashLoopMs;
}

TBrowserRecovery::TBrowserRecovery(vcl::TComponent* AOwner, wv::TWVLoader& Loader, TTickSource Now)
    : vcl::TComponent(AOwner), FLoader(Loader), FNow(Now)
{
}

TBrowserRecovery& TBrowserRecovery::Start(wv::TWVLoader& Loader, TTickSource Now)
{
    TBrowserRecovery& recovery = *vcl::Create<TBrowserRecovery>(Loader, Loader, Now);
    Loader.OnEnvironmentRenewed = vcl::Bind<&TBrowserRecovery::EnvironmentRenewed>(&recovery);
    return recovery;
}

TBrowserRecovery* TBrowserRecovery::Find()
{
    const wv::TWVLoader* loader = wv::GlobalWebView2Loader();
    const int count = loader ? loader->ComponentCount() : 0;
    for (int i = 0; i < count; ++i)
        if (auto* recovery = dynamic_cast<TBrowserRecovery*>(loader->Components(i)))
            return recovery;
    return nullptr;
}

bool TBrowserRecovery::WebViewComesBackAfterEnd(ICoreWebView2Environment* EndedOn)
{
    if (FState == TState::GivingUp || FState == TState::GaveUp)
    {
        TellUser();
        return false;
    }
    if (EndKnown(EndedOn))
        return true;
    // The first word of an end of the shared environment.
    if (FState == TState::Recovered && IsCrashLoop(FRecoveredAt, FNow()))
        return GiveUp();
    if (!FLoader.RenewEnvironment())
        return GiveUp();
    FState = TState::Renewing;
    return true;
}

bool TBrowserRecovery::WebViewComesBackAfterFailure(ICoreWebView2Environment* FailedOn) const
{
    return FailedOn && FState != TState::GivingUp && FState != TState::GaveUp && EndKnown(FailedOn);
}

bool TBrowserRecovery::EndKnown(ICoreWebView2Environment* Environment) const
{
    return FState == TState::Renewing || Environment != FLoader.CoreWebView2Environment();
}

bool TBrowserRecovery::GiveUp()
{
    FState = TState::GivingUp;
    TellUser();
    return false;
}

void TBrowserRecovery::TellUser()
{
    // The browser process is shared by every window: one box for all of them.
    if (FState == TState::GaveUp)
        return;
    FState = TState::GaveUp;
    vcl::ShowMessage(BrowserProcessGoneMessage);
}

void TBrowserRecovery::EnvironmentRenewed(vcl::TObject* /*Sender*/, HRESULT Result)
{
    if (SUCCEEDED(Result))
    {
        FState = TState::Recovered;
        FRecoveredAt = FNow();
        return;
    }
    FState = TState::GivingUp;
    // Inside the runtime's answer: the box waits for the message loop. Better
    // a box that holds up the runtime's later calls than no word at all.
    if (!FQueue.Post([this] { TellUser(); }))
        TellUser();
}
