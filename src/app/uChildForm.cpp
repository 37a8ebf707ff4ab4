#include "uChildForm.h"

#include "Dialogs.h"
#include "MDIChild.h"
#include "uBrowserRecovery.h"

bool FirstChildShown = false;

namespace
{
// The page's window belongs to the browser process, so the frame's loop never
// sees keys typed into it: these are the keys the loop would take for itself.
bool IsMDIKey(UINT Key, bool Shift)
{
    return (Key == VK_F4 && !Shift) || Key == VK_F6;
}

// The MDI key whose press was taken from a page: its repeats and its release
// are not the page's either, even when they reach another window's page
// because the press activated that window.
UINT MDIKeyDown = 0;

} // namespace

TMDIChild::TMDIChild(vcl::TComponent* AOwner) : TForm(AOwner)
{
    LoadLayout();
}

void TMDIChild::FormShow(vcl::TObject* /*Sender*/)
{
    // Decided before the browser exists, whatever becomes of its creation.
    const bool first = !FirstChildShown;
    FirstChildShown = true;
    WVBrowser1->SetDefaultURL(first ? vcl::TText(FirstStartPage) : vcl::TText(LaterStartPage));
    WVBrowser1->CreateBrowser(WVWindowParent1->Handle(), true);
}

void TMDIChild::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action)
{
    Action = vcl::caFree;
}

void TMDIChild::WVBrowser1AfterCreated(vcl::TObject* /*Sender*/)
{
    WVWindowParent1->UpdateSize();
}

void TMDIChild::WVBrowser1DocumentTitleChanged(vcl::TObject* /*Sender*/)
{
    SetCaption(WVBrowser1->DocumentTitle());
}

void TMDIChild::WVBrowser1NavigationCompleted(vcl::TObject* /*Sender*/, ICoreWebView2* /*aWebView*/,
                                              ICoreWebView2NavigationCompletedEventArgs* /*aArgs*/)
{
    SetCaption(WVBrowser1->DocumentTitle());
}

void TMDIChild::WVBrowser1InitializationError(vcl::TObject* /*Sender*/, HRESULT /*aErrorCode*/,
                                              const std::wstring& aErrorMessage)
{
    // A creation the end of the browser process cut short is no failure of
    // its own: the window joins the other windows' recovery.
    TBrowserRecovery* recovery = TBrowserRecovery::Find();
    if (recovery && WVBrowser1 &&
        recovery->WebViewComesBackAfterFailure(WVBrowser1->CoreWebView2Environment()) &&
        WVBrowser1->RecreateBrowser())
        return;
    vcl::ShowMessage(aErrorMessage);
}

void TMDIChild::WVBrowser1GotFocus(vcl::TObject* /*Sender*/)
{
    // A click into the page of a window behind the active one reaches us only
    // this way: the page's window keeps the click to itself. Left to the
    // loop, so that a page the focus only passed through meanwhile activates
    // nothing (ActivateFromPage); a window closed meanwhile takes the call
    // along.
    PostCall([this] { ActivateFromPage(); });
}

void TMDIChild::WVBrowser1AcceleratorKeyPressed(vcl::TObject* /*Sender*/,
                                                ICoreWebView2Controller* /*aController*/,
                                                ICoreWebView2AcceleratorKeyPressedEventArgs* aArgs)
{
    // The browser's input waits for this handler: it decides (asking the
    // system's MDI key translation, whose command the MDI child's code takes
    // without carrying it out), marks the key the program's and posts the
    // command, which runs from the loop.
    COREWEBVIEW2_KEY_EVENT_KIND kind{};
    UINT key = 0;
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    if (!aArgs || FAILED(aArgs->get_KeyEventKind(&kind)) || FAILED(aArgs->get_VirtualKey(&key)) ||
        FAILED(aArgs->get_PhysicalKeyStatus(&status)))
        return;
    const bool down =
        kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    if (key != 0 && key == MDIKeyDown && (!down || status.WasKeyDown))
    {
        if (!down)
            MDIKeyDown = 0;
        aArgs->put_Handled(TRUE);
        return;
    }
    // With Alt held (a SYSTEM kind) the key is the page's, as it is for the frame's loop.
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || status.IsMenuKeyDown || status.WasKeyDown ||
        GetKeyState(VK_CONTROL) >= 0 || !IsMDIKey(key, GetKeyState(VK_SHIFT) < 0))
        return;
    INT lParam = 0;
    aArgs->get_KeyEventLParam(&lParam);
    const WPARAM command = vcl::MDIKeyCommand(*this, key, lParam);
    if (!command || !PostCall([this, command] { RunMDIKey(command); }))
        return;
    aArgs->put_Handled(TRUE);
    MDIKeyDown = key;
}

void TMDIChild::WVBrowser1ProcessFailed(vcl::TObject* /*Sender*/, ICoreWebView2* /*aWebView*/,
                                        ICoreWebView2ProcessFailedEventArgs* aArgs)
{
    // A render process that ended shows the runtime's error page, whose title
    // the caption follows; a page that stopped answering may come back. Only
    // the end of the browser process takes the page away.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (aArgs && SUCCEEDED(aArgs->get_ProcessFailedKind(&kind)) &&
        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
        PostCall([this] { RecoverPage(); });
}

void TMDIChild::ActivateFromPage()
{
    // As a click on the caption would: brought to the top and activated; the
    // activation hands the focus back to the page.
    // A page that has lost the focus again meanwhile (it was only passing
    // through) activates nothing.
    HWND wnd = HandleIfAllocated();
    HWND client = wnd ? GetParent(wnd) : nullptr;
    HWND focus = GetFocus();
    if (!client || !focus || !IsChild(wnd, focus))
        return;
    if (!vcl::IsActiveMDIChild(*this))
        SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(wnd), 0);
}

void TMDIChild::RunMDIKey(WPARAM Command)
{
    // What the frame's loop sends the active window for the key; SC_CLOSE
    // closes it exactly as its close box does.
    SendMessageW(HandleIfAllocated(), WM_SYSCOMMAND, Command, 0);
}

void TMDIChild::RecoverPage()
{
    // Every window hears of the end; the program decides once whether pages come back.
    TBrowserRecovery* recovery = TBrowserRecovery::Find();
    if (!WVBrowser1 || !recovery ||
        !recovery->WebViewComesBackAfterEnd(WVBrowser1->CoreWebView2Environment()))
        return;
    SetCaption(NewWindowCaption);
    // The page's window went with the process, and the keyboard focus with
    // it: the host holds it meanwhile, and hands it to the new page.
    if (vcl::IsActiveMDIChild(*this))
        ::SetFocus(WVWindowParent1->Handle());
    WVBrowser1->RecreateBrowser();
}
