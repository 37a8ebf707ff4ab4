#include "uChildForm.h"

#include "Dialogs.h"

bool FirstChildShown = false;

TMDIChild::TMDIChild(vcl::TComponent* AOwner) : TForm(AOwner)
{
    LoadLayout();
}

void TMDIChild::FormShow(vcl::TObject* /*Sender*/)
{
    // Decided before the browser exists, whatever becomes of its creation.
    const wchar_t* page = LaterStartPage;
    if (!FirstChildShown)
    {
        FirstChildShown = true;
        page = FirstStartPage;
    }
    WVBrowser1->SetDefaultURL(page);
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
    vcl::ShowMessage(aErrorMessage);
}

void TMDIChild::NotifyWebViewMoved()
{
    if (WVBrowser1)
        WVBrowser1->NotifyParentWindowPositionChanged();
}

LRESULT TMDIChild::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg)
    {
    case WM_MOVE: {
        const LRESULT result = TForm::WndProc(Msg, WParam, LParam);
        NotifyWebViewMoved();
        return result;
    }
    case WM_MOVING: {
        const LRESULT result = DefaultHandler(Msg, WParam, LParam);
        NotifyWebViewMoved();
        return result;
    }
    case vcl::CM_ANCESTORMOVED:
        // The frame moved: the web view's popups must open at the new place.
        NotifyWebViewMoved();
        return 0;
    default:
        return TForm::WndProc(Msg, WParam, LParam);
    }
}
