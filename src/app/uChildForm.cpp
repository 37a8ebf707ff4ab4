#include "uChildForm.h"

#include "Dialogs.h"
#include "MDIChild.h"
#include "uBrowserRecovery.h"

bool FirstChildShown = false;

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
    // The page's window belongs to the browser process, so the frame's loop
    // never sees keys typed into it. The browser's input waits for this
    // handler: the MDI child's code decides inside it (asking the system's MDI
    // key translation) and leaves the command to the loop.
    COREWEBVIEW2_KEY_EVENT_KIND kind{};
    UINT key = 0;
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    INT keyData = 0;
    if (!aArgs || FAILED(aArgs->get_KeyEventKind(&kind)) || FAILED(aArgs->get_VirtualKey(&key)) ||
        FAILED(aArgs->get_PhysicalKeyStatus(&status)))
        return;
    aArgs->get_KeyEventLParam(&keyData);
    const bool system = kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN ||
                        kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    const vcl::TForeignKey typed{
        .Key = key,
        .KeyData = keyData,
        .Down = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN ||
                kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN,
        .Repeat = status.WasKeyDown != FALSE,
        .Alt = system || status.IsMenuKeyDown,
    };
    if (vcl::TakeMDIKey(*this, typed))
        aArgs->put_Handled(TRUE);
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
