#include "uMainForm.h"

#include "Application.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "uBrowserRecovery.h"
#include "uChildForm.h"
#include "uWVLoader.h"

#include <memory>

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(vcl::TComponent* AOwner) : TForm(AOwner)
{
    LoadLayout();
}

TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::FileNew1Execute(vcl::TObject* /*Sender*/)
{
    // The window shows itself and starts its browser while it is created;
    // the application owns it, and it frees itself when closed.
    vcl::Create<TMDIChild>(*vcl::Application);
}

void TMainForm::FormShow(vcl::TObject* /*Sender*/)
{
    wv::TWVLoader* loader = wv::GlobalWebView2Loader();
    if (!loader)
        return;
    if (loader->InitializationError())
    {
        vcl::ShowMessage(loader->ErrorMessage());
        return;
    }
    if (loader->Initialized() && !ToolBar2->Enabled())
    {
        ToolBar2->SetEnabled(true);
        FileNew1Execute(nullptr);
    }
}

void LoaderEnvironmentCreated(vcl::TObject* /*Sender*/)
{
    if (!MainForm)
        return; // the frame's FormShow opens the first window
    if (MainForm->ToolBar2->Enabled())
        return;
    MainForm->ToolBar2->SetEnabled(true);
    MainForm->FileNew1Execute(nullptr);
}

// ---------------------------------------------------------------------------
// Arranging the browser windows

void TMainForm::VentanasNormales()
{
    const int count = MDIChildCount();
    for (int i = 0; i < count; ++i)
        if (vcl::TForm* child = MDIChildren(i))
            child->SetWindowState(vcl::wsNormal);
}

void TMainForm::HorizontalClick(vcl::TObject* /*Sender*/)
{
    VentanasNormales();
    SetTileMode(vcl::tbHorizontal);
    Tile();
}

void TMainForm::VerticalClick(vcl::TObject* /*Sender*/)
{
    VentanasNormales();
    SetTileMode(vcl::tbVertical);
    Tile();
}

void TMainForm::CascadaClick(vcl::TObject* /*Sender*/)
{
    VentanasNormales();
    Cascade();
}

void TMainForm::MinimizarClick(vcl::TObject* /*Sender*/)
{
    const int count = MDIChildCount();
    for (int i = count - 1; i >= 0; --i)
        if (vcl::TForm* child = MDIChildren(i))
            child->SetWindowState(vcl::wsMinimized);
}

// ---------------------------------------------------------------------------
// Start-up and end

std::wstring ProfileFolder(const std::wstring& ExePath)
{
    const size_t slash = ExePath.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : ExePath.substr(0, slash);
    return folder + L"\\CustomCache";
}

namespace
{
// The start-up's reference to the callable the loader invokes.
wv::TLoaderNotifyEvent EnvironmentCreatedCallable;

// A failure the component layer could not handle: the user is told in the
// plain message box, in its turn among the other failures.
void ApplicationFailure(vcl::TObject* /*Sender*/, const std::wstring& Text)
{
    vcl::Application->ShowFailure(Text);
}

void Initialization()
{
    vcl::Application->OnFailure = &ApplicationFailure;
    wv::SetGlobalWebView2Loader(std::make_unique<wv::TWVLoader>(nullptr));
    wv::TWVLoader* loader = wv::GlobalWebView2Loader();
    loader->SetUserDataFolder(ProfileFolder(vcl::ExecutablePath()));
    EnvironmentCreatedCallable = std::make_shared<const std::function<void(vcl::TObject*)>>(
        [](vcl::TObject* Sender) { LoaderEnvironmentCreated(Sender); });
    loader->OnEnvironmentCreated = EnvironmentCreatedCallable;
    TBrowserRecovery::Start(*loader);
    // Whether the start failed is read later from the loader's state.
    loader->StartWebView2();
}

void Finalization()
{
    EnvironmentCreatedCallable.reset();
}
} // namespace

const vcl::TUnit uMainFormUnit{"uMainForm", &Initialization, &Finalization};
