#include "Forms.h"

#include "Application.h"
#include "MDIChild.h"
#include "MDIFrame.h"

namespace vcl
{

// ---------------------------------------------------------------------------
// TFormBehaviour: a plain form's window

LRESULT TFormBehaviour::DefaultHandler(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return Form.TWinControl::DefaultHandler(Msg, WParam, LParam);
}

void TFormBehaviour::DestroyWnd(TForm& Form)
{
    Form.TWinControl::DestroyWnd();
}

void TFormBehaviour::NotifyShowingChanged(TForm& AForm)
{
    AForm.NotifyShowingChanged();
}

LRESULT TFormBehaviour::ControlWndProc(TForm& AForm, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return AForm.TWinControl::WndProc(Msg, WParam, LParam);
}

// ---------------------------------------------------------------------------
// TForm

namespace
{
constexpr wchar_t FormClassName[] = L"TForm";

// The behaviours that keep nothing of their own, one for every form of the style.
TFormBehaviour PlainFormBehaviour;
TMDIChildBehaviour MDIChildBehaviour;
} // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner), FClassName(FormClassName)
{
    SetVisibleFlag(false);
    if (Application)
        Application->AddForm(this);
}

TForm::~TForm()
{
    if (Application)
        Application->RemoveForm(this);
    // Only a form that its owner did not free still has components here.
    DestroyComponents();
    DestroyHandle();
}

void TForm::BeforeDestruction()
{
    // The window goes first, while the whole form is there to hear of it, and
    // the windows inside it go with it, as when the system destroys a window:
    // a browser closes its web view as its host window goes, and an MDI
    // child's client activates the next child before it destroys this one.
    // (With the components first, the active child's page was closed with
    // the keyboard focus in it, and the focus went from window to window
    // inside the child on its way out.) Then the components, while the
    // derived form's fields, which their free notifications clear, still
    // exist.
    DestroyHandle();
    DestroyComponents();
    TWinControl::BeforeDestruction();
}

void TForm::SetFormStyle(TFormStyle Value)
{
    if (Value == FFormStyle || HandleAllocated())
        return;
    FFormStyle = Value;
    if (Value == fsMDIForm)
        FMDIFrame = std::make_unique<TMDIFrameBehaviour>();
    else
        FMDIFrame.reset();
}

TFormBehaviour& TForm::Behaviour() const
{
    if (FMDIFrame)
        return *FMDIFrame;
    return FFormStyle == fsMDIChild ? static_cast<TFormBehaviour&>(MDIChildBehaviour) : PlainFormBehaviour;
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

void TForm::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WindowClass = FClassName.c_str();
    Params.Caption = FCaption.c_str();
    Params.Icon = Application ? Application->Icon() : nullptr;
    // Made maximised, a form lays its controls out once, at the size it comes
    // up at: shown maximised from its designed size, it painted them at that
    // size first (under Wine the MDI client's frame alone cost some 20 ms).
    Params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | (FWindowState == wsMaximized ? WS_MAXIMIZE : 0);
    Params.ExStyle = 0;
    Behaviour().CreateParams(*this, Params);
    RECT r{0, 0, FClientWidth, FClientHeight};
    AdjustWindowRectEx(&r, Params.Style, FALSE, Params.ExStyle);
    Params.X = FDesignedLeft;
    Params.Y = FDesignedTop;
    Params.Width = r.right - r.left;
    Params.Height = r.bottom - r.top;
}

void TForm::CreateWnd()
{
    FCaption = TText(); // the window has it now
    Behaviour().CreateWnd(*this);
    SendMessageW(HandleIfAllocated(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), FALSE);
}

void TForm::DestroyWnd()
{
    Behaviour().DestroyWnd(*this);
}

LRESULT TForm::DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (!HandleAllocated())
        return 0;
    return Behaviour().DefaultHandler(*this, Msg, WParam, LParam);
}

LRESULT TForm::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_SIZE)
        RecordWindowState(WParam);
    if (Msg == WM_DESTROY)
        KeepCaptionOfWindow(); // for Caption() once the window is gone
    if (LRESULT result = 0; Behaviour().WndProc(*this, Msg, WParam, LParam, result))
        return result;
    switch (Msg)
    {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(WParam));
        return 1;
    case CM_FOCUSCHANGED:
        if (Application)
            Application->FormFocused(this);
        return 0;
    case WM_MOVE:
    case WM_MOVING: {
        // The form moved, or is being dragged: WM_MOVING comes at every step
        // of the user's drag, before the window goes there (the only word of
        // the drag until it ends, where the system draws an outline instead
        // of moving the window). A web view in a control must hear of both:
        // its accessibility and some of its dialogs need to know where it is.
        // Nothing in the form's dispatch answers WM_MOVING: it goes on to the
        // default handler, whose answer the system gets, and the controls
        // hear once the form's own handling is done.
        const LRESULT result = TWinControl::WndProc(Msg, WParam, LParam);
        NotifyAncestorMoved();
        return result;
    }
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
    for (TWinControl* c = FirstControl(); c; c = c->NextControl())
        if (HWND control = c->HandleIfAllocated(); control && IsWindowVisible(control))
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

void TForm::ShowingChanged()
{
    Behaviour().ShowingChanged(*this);
}

void TForm::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove)
        for (const TFieldClearer& clearer : FFieldClearers)
            clearer.ClearIf(clearer.Field, AComponent);
}

// While the window exists, its text is the caption: held once, not twice
// (a browser window's caption is its document's title, often long).
std::wstring TForm::Caption() const
{
    HWND wnd = HandleIfAllocated();
    if (!wnd)
        return std::wstring(FCaption.View());
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(wnd)), L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(wnd, text.data(), static_cast<int>(text.size()) + 1)));
    return text;
}

void TForm::SetCaption(TText Value)
{
    if (HWND wnd = HandleIfAllocated())
    {
        SetWindowTextW(wnd, Value.c_str());
        return;
    }
    FCaption = std::move(Value);
}

void TForm::KeepCaptionOfWindow()
{
    FCaption = TText(Caption());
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
    Behaviour().Shown(*this);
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
    TCloseAction action = Behaviour().DefaultCloseAction();
    if (OnClose)
        OnClose(this, action);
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
    PostCall([this] {
        if (Owner())
            Owner()->FreeComponent(this);
    });
}

// ---------------------------------------------------------------------------
// The MDI frame's part, for every form

HWND TForm::ClientHandle() const
{
    TMDIFrameBehaviour* frame = MDIFrame();
    return frame ? frame->ClientHandle() : nullptr;
}

int TForm::MDIChildCount() const
{
    TMDIFrameBehaviour* frame = MDIFrame();
    return frame ? frame->MDIChildCount() : 0;
}

TForm* TForm::MDIChildren(int Index) const
{
    TMDIFrameBehaviour* frame = MDIFrame();
    return frame ? frame->MDIChildren(Index) : nullptr;
}

TTileMode TForm::TileMode() const
{
    TMDIFrameBehaviour* frame = MDIFrame();
    return frame ? frame->TileMode() : tbHorizontal;
}

void TForm::SetTileMode(TTileMode Value)
{
    if (TMDIFrameBehaviour* frame = MDIFrame())
        frame->SetTileMode(Value);
}

void TForm::Tile()
{
    if (TMDIFrameBehaviour* frame = MDIFrame())
        frame->Tile();
}

void TForm::Cascade()
{
    if (TMDIFrameBehaviour* frame = MDIFrame())
        frame->Cascade();
}

} // namespace vcl
