#include "Forms.h"

#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>

#include <algorithm>

namespace vcl
{

TApplication* Application = nullptr;

// The frame's MDI client window: the workspace behind the MDI children.
class TMDIClient : public TWinControl
{
public:
    explicit TMDIClient(TForm& Frame) : TWinControl(nullptr), FFrame(Frame) {}

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TWinControl::CreateParams(Params);
        Params.WindowClass = L"MDICLIENT";
        Params.SystemClass = true;
        Params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
        Params.ExStyle = WS_EX_CLIENTEDGE;
        Params.Param = &FCreate;
    }

    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override
    {
        if (Msg == WM_ERASEBKGND)
        {
            RECT r;
            GetClientRect(HandleIfAllocated(), &r);
            TBrushHandle brush(FFrame.Color());
            FillRect(reinterpret_cast<HDC>(WParam), &r, brush.Handle());
            return 1;
        }
        return TWinControl::WndProc(Msg, WParam, LParam);
    }

private:
    TForm& FFrame;
    CLIENTCREATESTRUCT FCreate{nullptr, 0xFF00};
};

// ---------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    SetVisibleFlag(false);
    if (Application)
        Application->AddForm(this);
}

TForm::~TForm()
{
    if (Application)
        Application->RemoveForm(this);
    // The components go first, while the window they live in still exists:
    // a browser closes its web view before its host window is destroyed.
    DestroyComponents();
    FClient.reset();
    DestroyHandle();
}

void TForm::AfterConstruction()
{
    if (Visible())
        Show();
}

void TForm::SetDesignedBounds(int ALeft, int ATop, int AClientWidth, int AClientHeight)
{
    FDesignedLeft = ALeft;
    FDesignedTop = ATop;
    FClientWidth = AClientWidth;
    FClientHeight = AClientHeight;
}

int TForm::ClientWidth() const
{
    RECT r = ClientRect();
    return HandleAllocated() ? r.right - r.left : FClientWidth;
}

int TForm::ClientHeight() const
{
    RECT r = ClientRect();
    return HandleAllocated() ? r.bottom - r.top : FClientHeight;
}

TForm* TForm::ParentFrame() const
{
    return Application && Application->MainForm() && Application->MainForm() != this &&
                   Application->MainForm()->FormStyle() == fsMDIForm
               ? Application->MainForm()
               : nullptr;
}

void TForm::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WindowClass = FClassName.c_str();
    Params.Caption = FCaption.c_str();
    Params.Icon = Application ? Application->Icon() : nullptr;
    Params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    Params.ExStyle = 0;
    if (FFormStyle == fsMDIChild)
    {
        // No WS_CLIPCHILDREN: under it every repaint of the child's frame also
        // repaints the frames of its controls, which made tiling many windows
        // twice as slow; PaintBackground leaves the controls' area alone instead.
        Params.Style = WS_OVERLAPPEDWINDOW | WS_CHILD;
        Params.ExStyle |= WS_EX_MDICHILD;
        // The frame's window, and with it its MDI client, comes first.
        TForm* frame = ParentFrame();
        if (frame)
            frame->Handle();
        Params.WndParent = frame ? frame->ClientHandle() : nullptr;
    }
    RECT r{0, 0, FClientWidth, FClientHeight};
    AdjustWindowRectEx(&r, Params.Style, FALSE, Params.ExStyle);
    Params.X = FPosition == poDesigned ? FDesignedLeft : CW_USEDEFAULT;
    Params.Y = FPosition == poDesigned ? FDesignedTop : CW_USEDEFAULT;
    Params.Width = r.right - r.left;
    Params.Height = r.bottom - r.top;
}

void TForm::CreateWnd()
{
    if (FFormStyle == fsMDIForm && !FClient)
    {
        FClient = std::make_unique<TMDIClient>(*this);
        FClient->SetAlign(alClient);
        FClient->SetParent(this);
    }
    SendMessageW(HandleIfAllocated(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), FALSE);
}

HWND TForm::ClientHandle() const
{
    return FClient ? FClient->HandleIfAllocated() : nullptr;
}

void TForm::DestroyWnd()
{
    HWND wnd = HandleIfAllocated();
    HWND client = GetParent(wnd);
    if (FFormStyle == fsMDIChild && client)
        SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(wnd), 0);
    else
        DestroyWindow(wnd);
}

LRESULT TForm::DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    HWND wnd = HandleIfAllocated();
    if (!wnd)
        return 0;
    if (FFormStyle == fsMDIForm)
        return DefFrameProcW(wnd, ClientHandle(), Msg, WParam, LParam);
    if (FFormStyle == fsMDIChild)
        return DefMDIChildProcW(wnd, Msg, WParam, LParam);
    return TWinControl::DefaultHandler(Msg, WParam, LParam);
}

LRESULT TForm::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg)
    {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_SIZE:
        RecordWindowState(WParam);
        if (FFormStyle == fsMDIForm)
        {
            // The frame lays out its toolbar and workspace itself.
            AlignControls();
            NoteSizeType(WParam);
            return 0;
        }
        break;
    case WM_MOVE:
        // A web view inside a child must hear that its window moved on the screen.
        if (FFormStyle == fsMDIForm)
            NotifyMDIChildren(CM_ANCESTORMOVED);
        break;
    case WM_ERASEBKGND:
        if (FFormStyle != fsMDIForm)
        {
            PaintBackground(reinterpret_cast<HDC>(WParam));
            return 1;
        }
        break;
    case CM_FOCUSCHANGED:
        if (Application)
            Application->FormFocused(this);
        return 0;
    case CM_RELEASE:
        if (Owner())
            Owner()->FreeComponent(this); // `this` is gone after this line
        return 0;
    default:
        break;
    }
    return TWinControl::WndProc(Msg, WParam, LParam);
}

void TForm::RecordWindowState(WPARAM SizeType)
{
    if (SizeType == SIZE_MINIMIZED)
        FWindowState = wsMinimized;
    else if (SizeType == SIZE_MAXIMIZED)
        FWindowState = wsMaximized;
    else if (SizeType == SIZE_RESTORED)
        FWindowState = wsNormal;
}

void TForm::PaintBackground(HDC DC)
{
    RECT r;
    GetClientRect(HandleIfAllocated(), &r);
    // The controls paint themselves; erasing under them would only make them flicker.
    const int saved = SaveDC(DC);
    for (int i = 0; i < ControlCount(); ++i)
        if (HWND control = Controls(i)->HandleIfAllocated(); control && IsWindowVisible(control))
        {
            RECT c;
            GetWindowRect(control, &c);
            MapWindowPoints(nullptr, HandleIfAllocated(), reinterpret_cast<POINT*>(&c), 2);
            ExcludeClipRect(DC, c.left, c.top, c.right, c.bottom);
        }
    TBrushHandle brush(FColor);
    FillRect(DC, &r, brush.Handle());
    RestoreDC(DC, saved);
}

void TForm::NotifyMDIChildren(UINT Msg)
{
    for (int i = 0; i < MDIChildCount(); ++i)
        if (HWND child = MDIChildren(i)->HandleIfAllocated())
            SendMessageW(child, Msg, 0, 0);
}

void TForm::ShowingChanged()
{
    // A minimised or restored frame hides or shows every child with it.
    if (FFormStyle != fsMDIForm)
        return;
    for (int i = 0; i < MDIChildCount(); ++i)
        MDIChildren(i)->NotifyShowingChanged();
}

void TForm::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove)
        for (auto& clear : FFieldClearers)
            clear(AComponent);
}

void TForm::SetCaption(std::wstring Value)
{
    FCaption = std::move(Value);
    if (HWND wnd = HandleIfAllocated())
        SetWindowTextW(wnd, FCaption.c_str());
}

void TForm::SetColor(TColor Value)
{
    FColor = Value;
    if (HWND wnd = HandleIfAllocated())
        InvalidateRect(wnd, nullptr, TRUE);
}

void TForm::SetWindowState(TWindowState Value)
{
    if (Value == FWindowState)
        return;
    FWindowState = Value;
    HWND wnd = HandleIfAllocated();
    if (!wnd || !Visible())
        return;
    const int command[] = {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED};
    ShowWindow(wnd, command[Value]);
}

void TForm::SetVisible(bool Value)
{
    if (Value)
        Show();
    else
        Hide();
}

void TForm::Show()
{
    HWND wnd = Handle();
    if (!wnd)
        return;
    SetVisibleFlag(true);
    // The MDI client may have made a new child visible already; OnShow runs
    // once for each time the form is shown all the same.
    if (FShown)
        return;
    FShown = true;
    // OnShow runs before the window is on the screen.
    if (OnShow)
        OnShow(this);
    if (!HandleAllocated()) // OnShow may have closed the form for good
        return;
    const int command[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    ShowWindow(wnd, command[FWindowState]);
    if (FFormStyle == fsMDIChild && FWindowState != wsMinimized)
        SendMessageW(GetParent(wnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(wnd), 0);
}

void TForm::Hide()
{
    FShown = false;
    SetVisibleFlag(false);
    if (HWND wnd = HandleIfAllocated())
        ShowWindow(wnd, SW_HIDE);
}

void TForm::Close()
{
    TCloseAction action = FFormStyle == fsMDIChild ? caMinimize : caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone)
        return;
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

void TForm::Release()
{
    if (HWND wnd = HandleIfAllocated())
        PostMessageW(wnd, CM_RELEASE, 0, 0);
}

int TForm::MDIChildCount() const
{
    int count = 0;
    if (FFormStyle != fsMDIForm || !ClientHandle() || !Application)
        return 0;
    for (int i = 0; i < Application->FormCount(); ++i)
        if (Application->Forms(i)->FFormStyle == fsMDIChild && Application->Forms(i)->HandleAllocated())
            ++count;
    return count;
}

TForm* TForm::MDIChildren(int Index) const
{
    if (FFormStyle == fsMDIForm && ClientHandle() && Application)
        for (int i = 0; i < Application->FormCount(); ++i)
        {
            TForm* form = Application->Forms(i);
            if (form->FFormStyle == fsMDIChild && form->HandleAllocated() && Index-- == 0)
                return form;
        }
    return nullptr;
}

void TForm::Tile()
{
    if (FFormStyle == fsMDIForm && ClientHandle())
        SendMessageW(ClientHandle(), WM_MDITILE,
                     FTileMode == tbHorizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL, 0);
}

void TForm::Cascade()
{
    if (FFormStyle == fsMDIForm && ClientHandle())
        SendMessageW(ClientHandle(), WM_MDICASCADE, 0, 0);
}

// ---------------------------------------------------------------------------
// TApplication

std::wstring DefaultApplicationTitle(const std::wstring& ExePath)
{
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
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    FTitle = DefaultApplicationTitle(path);
    FIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
}

TApplication::~TApplication()
{
    DestroyComponents();
    if (SUCCEEDED(FOleResult))
        OleUninitialize();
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
    FTerminated = true;
    PostQuitMessage(0);
}

void TApplication::DispatchOne(MSG& Msg)
{
    HWND client = FMainForm ? FMainForm->ClientHandle() : nullptr;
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
    if (got == 0 || got == -1)
    {
        FTerminated = true;
        return false;
    }
    DispatchOne(msg);
    return !FTerminated;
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
    FApplication->DestroyComponents();
    for (auto it = FUnits.rbegin(); it != FUnits.rend(); ++it)
        if (it->Finalization)
            it->Finalization();
    Application = nullptr;
    FApplication.reset();
}

} // namespace vcl
