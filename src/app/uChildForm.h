// A browser window: an MDI child hosting one web view, which opens a start
// page, follows the document's title in its caption and frees itself when
// closed.
#pragma once
#include "Forms.h"
#include "uWVBrowser.h"
#include "uWVWindowParent.h"

#include <string>

// The first browser window of a run opens the first start page, every later one the other.
inline constexpr wchar_t FirstStartPage[] = L"https://octocat.github.io/Spoon-Knife/index.html";
inline constexpr wchar_t LaterStartPage[] = L"https://www.google.es/";

// A browser window's caption until its page reports a title.
inline constexpr wchar_t NewWindowCaption[] = L"Velta de Zafirel";

// Whether a browser window has been shown in this run.
extern bool FirstChildShown;

class TMDIChild : public vcl::TForm
{
public:
    explicit TMDIChild(vcl::TComponent* AOwner);

    // Components, in the order the layout declares them.
    wv::TWVWindowParent* WVWindowParent1 = nullptr;
    wv::TWVBrowser* WVBrowser1 = nullptr;

    // Handlers.
    void FormShow(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void WVBrowser1AfterCreated(vcl::TObject* Sender);
    void WVBrowser1DocumentTitleChanged(vcl::TObject* Sender);
    void WVBrowser1NavigationCompleted(vcl::TObject* Sender, ICoreWebView2* aWebView,
                                       ICoreWebView2NavigationCompletedEventArgs* aArgs);
    void WVBrowser1InitializationError(vcl::TObject* Sender, HRESULT aErrorCode,
                                       const std::wstring& aErrorMessage);
    void WVBrowser1GotFocus(vcl::TObject* Sender);
    void WVBrowser1AcceleratorKeyPressed(vcl::TObject* Sender, ICoreWebView2Controller* aController,
                                         ICoreWebView2AcceleratorKeyPressedEventArgs* aArgs);
    void WVBrowser1ProcessFailed(vcl::TObject* Sender, ICoreWebView2* aWebView,
                                 ICoreWebView2ProcessFailedEventArgs* aArgs);

private:
    // Builds the designed form (uChildForm.layout.cpp).
    void LoadLayout();
    // What the runtime's callbacks leave to the message loop.
    void ActivateFromPage();
    void RecoverPage();
};
