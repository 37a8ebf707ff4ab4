// The designed browser window: every setting, component and event binding.
#include "Layout.h"
#include "uChildForm.h"

namespace
{
using namespace vcl;

const TFormSettings Form{
    .Name = L"MDIChild",
    .ClassName = L"TMDIChild",
    .Caption = NewWindowCaption,
    .FormStyle = fsMDIChild,
    .WindowState = wsNormal,
    .Position = poDesigned,
    .Left = 305,
    .Top = 162,
    .ClientWidth = 661,
    .ClientHeight = 331,
    .Color = clBtnFace,
    .Font = {},
    .Visible = true,
};
} // namespace

void TMDIChild::LoadLayout()
{
    ApplyFormSettings(*this, Form);
    OnShow = Bind<&TMDIChild::FormShow>(this);
    OnClose = Bind<&TMDIChild::FormClose>(this);

    WVWindowParent1 = Create<wv::TWVWindowParent>(*this);
    WVWindowParent1->SetName(L"WVWindowParent1");
    WVWindowParent1->SetAlign(alClient);
    WVWindowParent1->SetParent(this);
    BindComponentField(&TMDIChild::WVWindowParent1);

    WVBrowser1 = Create<wv::TWVBrowser>(*this);
    WVBrowser1->SetName(L"WVBrowser1");
    // The designed values, kept as the form stores them. Both go only into an
    // environment the browser makes for itself; every window hands its browser
    // the loader's shared environment, whose options are the loader's (its
    // target version is TargetRuntimeVersion), so neither has any effect.
    WVBrowser1->SetTargetCompatibleBrowserVersion(L"95.0.1020.44");
    WVBrowser1->SetAllowSingleSignOnUsingOSPrimaryAccount(false);
    WVBrowser1->OnInitializationError = Bind<&TMDIChild::WVBrowser1InitializationError>(this);
    WVBrowser1->OnAfterCreated = Bind<&TMDIChild::WVBrowser1AfterCreated>(this);
    WVBrowser1->OnFrameNavigationCompleted = Bind<&TMDIChild::WVBrowser1NavigationCompleted>(this);
    WVBrowser1->OnDocumentTitleChanged = Bind<&TMDIChild::WVBrowser1DocumentTitleChanged>(this);
    WVBrowser1->OnGotFocus = Bind<&TMDIChild::WVBrowser1GotFocus>(this);
    WVBrowser1->OnAcceleratorKeyPressed = Bind<&TMDIChild::WVBrowser1AcceleratorKeyPressed>(this);
    WVBrowser1->OnProcessFailed = Bind<&TMDIChild::WVBrowser1ProcessFailed>(this);
    BindComponentField(&TMDIChild::WVBrowser1);

    WVWindowParent1->SetBrowser(WVBrowser1);
}
