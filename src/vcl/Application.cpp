#include "Application.h"

#include "Dialogs.h"
#include "Forms.h"
#include "SysUtils.h"

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>

namespace vcl
{

TApplication* Application = nullptr;

std::wstring DefaultApplicationTitle(const std::wstring& ExePath)
{
    // For example, "C:\Apps\MyTool.v2.exe" loses its folder, is cut at the first full stop to
    // "MyTool" and becomes "Mytool". A name without a full stop is kept whole, as substr accepts
    // npos as a length.
    const size_t slash = ExePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? ExePath : ExePath.substr(slash + 1);
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1)
        CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name;
}

TApplication::TApplication() : TComponent(nullptr)
{
    // The user-interface thread becomes a single-threaded apartment here,
    // before any unit's start-up section runs.
    FOleResult = OleInitialize(nullptr);
    FTitle = DefaultApplicationTitle(ExecutablePath());
    FIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
}

TApplication::~TApplication()
{
    DestroyForms();
    if (SUCCEEDED(FOleResult))
        OleUninitialize();
}

void TApplication::DestroyForms()
{
    // The main form's window goes in one destruction with every window inside
    // it. Freed one by one, every MDI child that went had its client activate
    // the next one, which took the keyboard focus into its page and was
    // painted, only to go next.
    if (FMainForm)
        FMainForm->DestroyHandle();
    DestroyComponents();
}

void TApplication::Initialize()
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
}

void TApplication::AddForm(TForm* Form)
{
    FForms.push_back(Form);
}

void TApplication::RemoveForm(TForm* Form)
{
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FMainForm == Form)
        FMainForm = nullptr;
}

void TApplication::FormFocused(TForm* Form)
{
    auto it = std::find(FForms.begin(), FForms.end(), Form);
    // Moves the form to the front and keeps the order of the rest: with A, B, C, focusing C gives
    // C, A, B.
    if (it != FForms.end())
        std::rotate(FForms.begin(), it, it + 1);
}

void TApplication::ShowMainForm()
{
    if (FMainForm)
        FMainForm->Show();
}

void TApplication::Run()
{
    ShowMainForm();
    while (HandleMessage())
    {
    }
}

void TApplication::Terminate()
{
    // The flag stops the loop after the message in hand, and the quit message wakes a loop that is
    // waiting in GetMessageW.
    FTerminated = true;
    PostQuitMessage(0);
}

void TApplication::DispatchOne(MSG& Msg)
{
    HWND client = FMainForm ? FMainForm->ClientHandle() : nullptr;
    // MDI shortcuts such as Ctrl+F4 and Ctrl+F6 are handled here, and a message used that way must
    // not be dispatched again.
    if (client && TranslateMDISysAccel(client, &Msg))
        return;
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
}

bool TApplication::HandleMessage()
{
    if (FTerminated)
        return false;
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // Zero means WM_QUIT and -1 an error, in which case msg holds nothing to dispatch.
    if (got == 0 || got == -1)
    {
        FTerminated = true;
        return false;
    }
    DispatchOne(msg);
    return !FTerminated;
}

void TApplication::ShowFailure(std::wstring Text)
{
    FFailures.push_back(std::move(Text));
    HWND frame = FMainForm ? FMainForm->HandleIfAllocated() : nullptr;
    // If the call cannot be posted, the box opens at once instead, so the text does not stay in
    // the queue.
    if (frame && IsWindowVisible(frame) && FMainForm->PostCall([this] { ShowFailures(); }))
        return;
    ShowFailures();
}

void TApplication::ShowFailures()
{
    // Each box runs a message loop, in which a later failure, or the call
    // posted for one, may come: the failure waits in the list, and this loop
    // shows it once the box before it is closed.
    if (FShowingFailure)
        return;
    FShowingFailure = true;
    struct TDone
    {
        bool& Showing;
        ~TDone() { Showing = false; }
    } done{FShowingFailure};
    while (!FFailures.empty())
    {
        const std::wstring text = std::move(FFailures.front());
        FFailures.erase(FFailures.begin());
        ShowMessage(text);
    }
}

void ReportFailure(const std::wstring& Text)
{
    OutputDebugStringW((L"Zafirel: " + Text + L"\r\n").c_str());
    if (Application && Application->OnFailure)
        Application->OnFailure(Application, Text);
}

// ---------------------------------------------------------------------------
// TProgramUnits

TProgramUnits::TProgramUnits(std::initializer_list<TUnit> Units) : FUnits(Units)
{
    FApplication = std::make_unique<TApplication>();
    Application = FApplication.get();
    for (const TUnit& unit : FUnits)
        if (unit.Initialization)
            unit.Initialization();
}

TProgramUnits::~TProgramUnits()
{
    FApplication->DestroyForms();
    for (auto it = FUnits.rbegin(); it != FUnits.rend(); ++it)
        if (it->Finalization)
            it->Finalization();
    Application = nullptr;
    FApplication.reset();
}

} // namespace vcl
