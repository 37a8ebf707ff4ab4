#include "Controls.h"

#include "Application.h"
#include "SysUtils.h"

#include <algorithm>

namespace vcl
{

namespace
{
// Attach, Lookup and Detach must use this same name, or a subclassed window loses its object.
const wchar_t* const ControlProperty = L"Zafirel.vcl.TWinControl";

bool RegisterWindowClass(const TCreateParams& Params, WNDPROC Proc)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // A class already registered is used as it stands, so the first control of a class decides its
    // icon.
    if (GetClassInfoExW(instance, Params.WindowClass, &existing))
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS the windows would never get double-click messages.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = Params.Icon;
    wc.lpszClassName = Params.WindowClass;
    return RegisterClassExW(&wc) != 0;
}

// With an error of 0, or one without a text, the sentence ends after the class name; otherwise the
// reason follows a colon.
std::wstring WindowFailure(const wchar_t* What, const wchar_t* WindowClass, DWORD Error)
{
    const std::wstring reason = SysErrorMessage(Error);
    return std::wstring(L"The program could not ") + What + L" " + WindowClass +
           (Error && !reason.empty() ? L": " + reason : std::wstring()) + L".";
}

// Points a variable at a value for a scope, and back at what it pointed at before.
template <class T>
class TPointedFor
{
public:
    TPointedFor(T*& Pointer, T& Value) : FPointer(Pointer), FBefore(Pointer) { FPointer = &Value; }
    ~TPointedFor() { FPointer = FBefore; }
    TPointedFor(const TPointedFor&) = delete;
    TPointedFor& operator=(const TPointedFor&) = delete;

private:
    T*& FPointer;
    T* FBefore;
};

// The walk starts at the window itself and stops at the desktop. It is needed beside
// IsWindowVisible, which still says yes for a minimised window.
bool AnyAncestorIconic(HWND wnd)
{
    for (HWND w = wnd; w; w = GetAncestor(w, GA_PARENT))
    {
        if (w == GetDesktopWindow())
            break;
        if (IsIconic(w))
            return true;
    }
    return false;
}
} // namespace

TWinControl::TWinControl(TComponent* AOwner) : TComponent(AOwner) {}

TWinControl::~TWinControl()
{
    // The window goes first, while the tree is still whole. Destroying it also destroys the child
    // windows inside it, whose objects detach on their own WM_NCDESTROY.
    DestroyHandle();
    // Children are unlinked, not deleted: without this they would later call RemoveControl on a
    // freed parent.
    while (TWinControl* child = FFirstControl)
    {
        FFirstControl = child->FNextControl;
        child->FNextControl = nullptr;
        child->FParent = nullptr;
    }
    if (FParent)
        FParent->RemoveControl(this);
}

// Windows of our own classes keep their object in GWLP_USERDATA, which is the
// class's to use and costs no trip to the window server on every message. A
// system class's window that we subclass may use GWLP_USERDATA itself, so it
// keeps its object in a window property instead.
bool TWinControl::IsOwnClass(HWND Wnd)
{
    // Asks for the class's procedure, not the window's. A subclassed toolbar has StaticWndProc as
    // its window procedure, but its class still has the system's, so it is told apart correctly.
    return reinterpret_cast<WNDPROC>(GetClassLongPtrW(Wnd, GCLP_WNDPROC)) == &TWinControl::StaticWndProc;
}

TWinControl* TWinControl::Lookup(HWND Wnd)
{
    if (IsOwnClass(Wnd))
        return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    return static_cast<TWinControl*>(GetPropW(Wnd, ControlProperty));
}

TWinControl* TWinControl::FromHandle(HWND Wnd)
{
    // The window's current procedure is checked before Lookup, so that another program part's
    // GWLP_USERDATA is never taken for a control. A window subclassed again on top of ours also
    // gives null.
    if (!Wnd ||
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC)) != &TWinControl::StaticWndProc)
        return nullptr;
    return Lookup(Wnd);
}

// May still return null: a failed creation is remembered in FCreationFailed and not tried again.
HWND TWinControl::Handle()
{
    if (!FHandle)
        CreateHandle();
    return FHandle;
}

// Carries state set before there was a window into its creation. Overrides call this first and
// then change what they need.
void TWinControl::CreateParams(TCreateParams& Params)
{
    Params.X = FBounds.left;
    Params.Y = FBounds.top;
    Params.Width = Width();
    Params.Height = Height();
    if (!FVisible)
        Params.Style &= ~WS_VISIBLE;
    if (!FEnabled)
        Params.Style |= WS_DISABLED;
    if (FParent)
        Params.WndParent = FParent->Handle();
}

void TWinControl::CreateHandle()
{
    // The outermost creation tells what failed in it once all of it is made:
    // a box opened halfway would run its message loop over half-made windows.
    if (HeldFailures)
    {
        MakeWindow();
        return;
    }
    std::vector<std::wstring> failures;
    {
        TPointedFor<std::vector<std::wstring>> hold(HeldFailures, failures);
        MakeWindow();
    }
    for (const std::wstring& failure : failures)
        ReportFailure(failure);
}

void TWinControl::CreationFailed(std::wstring Reason)
{
    if (HeldFailures)
        HeldFailures->push_back(std::move(Reason));
    else
        ReportFailure(Reason);
}

void TWinControl::MakeWindow()
{
    if (FCreationFailed)
        return; // told already; nothing is retried
    // The parent must have a window to hold this one. Its own MakeWindow ends by asking each child
    // for a handle, so this control may come back from here already made.
    if (FParent)
        FParent->Handle();
    if (FHandle) // the parent's creation made ours too
        return;
    TCreateParams params;
    CreateParams(params);
    if (!params.SystemClass && !RegisterWindowClass(params, &TWinControl::StaticWndProc))
    {
        FCreationFailed = true;
        CreationFailed(WindowFailure(L"register the window class", params.WindowClass, GetLastError()));
        return;
    }

    // Creating a window can lead to creating another one inside it, so the outer value is kept and
    // put back.
    TWinControl* previous = CreationControl;
    // StaticWndProc gives the first unknown window it sees to CreationControl. A system class does
    // not call StaticWndProc during creation, so a value left here could be claimed by some other
    // window.
    CreationControl = params.SystemClass ? nullptr : this;
    HWND wnd = CreateWindowExW(params.ExStyle, params.WindowClass, params.Caption, params.Style, params.X,
                               params.Y, params.Width, params.Height, params.WndParent, nullptr,
                               GetModuleHandleW(nullptr), params.Param);
    // Read at once, before another system call can overwrite it.
    const DWORD error = wnd ? ERROR_SUCCESS : GetLastError();
    CreationControl = previous;
    if (!wnd)
    {
        FCreationFailed = true;
        CreationFailed(WindowFailure(L"create a window of class", params.WindowClass, error));
        return;
    }
    if (params.SystemClass)
    {
        // The object is attached before the procedure is swapped: a message arriving between the
        // two would otherwise find no object in StaticWndProc. Messages sent during creation went
        // to the system's procedure alone, so set-up for such windows belongs in CreateWnd.
        Attach(wnd);
        FDefWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::StaticWndProc)));
    }
    // The system may have given the window another place or size than was asked for.
    UpdateBoundsFromWindow();
    CreateWnd();
    // Children come after CreateWnd, once this window is set up, and are aligned last, when all
    // have had their chance at a window. The walk uses a copy because creation may change the
    // list.
    for (TWinControl* child : ControlsNow())
        child->Handle();
    AlignControls();
}

void TWinControl::Attach(HWND Wnd)
{
    FHandle = Wnd;
    if (IsOwnClass(Wnd))
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    else
        SetPropW(Wnd, ControlProperty, this);
}

void TWinControl::Detach()
{
    // A normal destruction comes here twice, from WM_NCDESTROY and then from DestroyHandle; the
    // second call ends here.
    if (!FHandle)
        return;
    if (IsOwnClass(FHandle))
        SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    else
        RemovePropW(FHandle, ControlProperty);
    // Only subclassed windows have a saved procedure. Putting it back keeps later messages of a
    // surviving window away from this object.
    if (FDefWndProc)
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
    FDefWndProc = nullptr;
    FHandle = nullptr;
    // They were for the window that is going.
    FPendingCalls.reset();
}

void TWinControl::DestroyWnd()
{
    // DestroyWindow sends WM_NCDESTROY before it returns, so FHandle is normally null afterwards.
    DestroyWindow(FHandle);
}

void TWinControl::DestroyHandle()
{
    if (!FHandle)
        return;
    {
        TPointedFor<TWinControl> going(DestroyingControl, *this);
        DestroyWnd();
    }
    // A window that refused to go no longer belongs to this object.
    Detach();
}

LRESULT CALLBACK TWinControl::StaticWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TWinControl* self = Lookup(Wnd);
    // The first message of a new window comes before CreateWindowExW returns, so the object is
    // attached here and has its FHandle for the creation messages. CreationControl is cleared at
    // once, or a window made while handling them would be given the same object.
    if (!self && CreationControl)
    {
        self = CreationControl;
        CreationControl = nullptr;
        self->Attach(Wnd);
    }
    if (!self)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    return self->Dispatch(Msg, WParam, LParam);
}

LRESULT TWinControl::Dispatch(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    try
    {
        if (Msg == CM_POSTEDCALL)
        {
            RunPostedCall(WParam, LParam);
            return 0;
        }
        if (Msg == WM_NCDESTROY)
        {
            // The default handler needs FHandle and FDefWndProc, and Detach clears both, so it has
            // to run first. Overrides of WndProc do not see this message.
            LRESULT result = DefaultHandler(Msg, WParam, LParam);
            Detach();
            return result;
        }
        return WndProc(Msg, WParam, LParam);
    }
    catch (...)
    {
        // Nothing may unwind through the system's code; the message is lost,
        // and the debugger output says so.
        OutputDebugStringW(L"Zafirel: an exception was stopped at a window procedure\r\n");
        return 0;
    }
}

// Queues a call to run later from the message loop, and returns false if there is no window to
// post to. Only the object's address and a serial travel in the message; the call stays in
// FPendingCalls, so a message that outlives its entry finds nothing to run.
bool TWinControl::PostCall(TPostedCall Call)
{
    if (!FHandle || !Call)
        return false;
    // The serial wraps; the thread's queue never holds 65536 calls of one control.
    const unsigned short serial = ++FLastPostSerial;
    if (!FPendingCalls)
        FPendingCalls = std::make_unique<std::vector<TPendingCall>>();
    FPendingCalls->push_back({serial, Call});
    if (PostMessageW(FHandle, CM_POSTEDCALL, reinterpret_cast<WPARAM>(this), serial))
        return true;
    // The entry just added is the last one. It is taken back because no message will ever come to
    // run it.
    DropPendingCall(FPendingCalls->end() - 1);
    return false;
}

// An empty list is freed, so FPendingCalls may be null afterwards and the iterator must not be
// used again.
void TWinControl::DropPendingCall(std::vector<TPendingCall>::iterator Call)
{
    FPendingCalls->erase(Call);
    if (FPendingCalls->empty())
        FPendingCalls.reset();
}

void TWinControl::RunPostedCall(WPARAM Target, LPARAM Serial)
{
    // A message that names another control, or a call dropped since, runs nothing.
    if (Target != reinterpret_cast<WPARAM>(this) || !FPendingCalls)
        return;
    auto it = std::find_if(FPendingCalls->begin(), FPendingCalls->end(),
                           [Serial](const TPendingCall& pending) { return pending.Serial == Serial; });
    if (it == FPendingCalls->end())
        return;
    // Copied out because dropping the entry destroys it. It is dropped before the call, which may
    // post new calls and so move the list's contents.
    const TPostedCall call = it->Call;
    DropPendingCall(it);
    call(); // may free the control: nothing here touches `this` after it
}

// Goes straight to the object without the window's procedure, so it also works before there is a
// window. Exceptions are stopped in Dispatch as for any other message.
LRESULT TWinControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return Dispatch(Msg, WParam, LParam);
}

LRESULT TWinControl::DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (!FHandle)
        return 0;
    // A subclassed window's messages must go to the procedure it had before; DefWindowProcW would
    // leave a toolbar without its own behaviour.
    if (FDefWndProc)
        return CallWindowProcW(FDefWndProc, FHandle, Msg, WParam, LParam);
    return DefWindowProcW(FHandle, Msg, WParam, LParam);
}

// Hands a child's notification back to the child's own object. Result and Handled are left as they
// were when no target is found, and the caller then goes on to the default handler.
void TWinControl::ReflectTo(HWND Control, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result,
                            bool& Handled)
{
    TWinControl* target = FromHandle(Control);
    if (!target && Control)
    {
        // A tooltip reports for the control that owns it, but a popup created
        // for a child control is owned by the top-level window: reflect only
        // down to a control inside this one, never back up to the frame, or the
        // toolbar loses the TTN_GETDISPINFO its own tooltip sends it.
        TWinControl* owner = FromHandle(GetWindow(Control, GW_OWNER));
        if (owner && FHandle && owner->FHandle && IsChild(FHandle, owner->FHandle))
            target = owner;
    }
    // A control never reflects to itself; its own message goes on to its default handler.
    if (target && target != this)
    {
        Result = target->Perform(Msg, WParam, LParam);
        Handled = true;
    }
}

LRESULT TWinControl::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg)
    {
    case WM_SIZE: {
        LRESULT result = DefaultHandler(Msg, WParam, LParam);
        UpdateBoundsFromWindow();
        AlignControls();
        Resize();
        NoteSizeType(WParam);
        return result;
    }
    case WM_MOVE:
        UpdateBoundsFromWindow();
        break;
    case CM_ANCESTORMOVED:
        NotifyAncestorMoved();
        return 0;
    case WM_WINDOWPOSCHANGED: {
        LRESULT result = DefaultHandler(Msg, WParam, LParam);
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(LParam);
        if (pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
            NotifyShowingChanged();
        return result;
    }
    case WM_SETFOCUS: {
        TWinControl* root = this;
        while (root->FParent)
            root = root->FParent;
        root->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(this));
        break;
    }
    case WM_COMMAND:
        if (LParam)
        {
            LRESULT result = 0;
            bool handled = false;
            ReflectTo(reinterpret_cast<HWND>(LParam), CN_COMMAND, WParam, LParam, result, handled);
            if (handled)
                return result;
        }
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        bool handled = false;
        ReflectTo(reinterpret_cast<const NMHDR*>(LParam)->hwndFrom, CN_NOTIFY, WParam, LParam, result,
                  handled);
        if (handled)
            return result;
        break;
    }
    default:
        break;
    }
    return DefaultHandler(Msg, WParam, LParam);
}

void TWinControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent)
        return;
    // A control has a single FNextControl link, so it must leave the old list before it joins
    // another.
    if (FParent)
        FParent->RemoveControl(this);
    FParent = AParent;
    if (FParent)
    {
        FParent->InsertControl(this);
        // If both have windows, the existing one is moved over. If only the parent has one, ours
        // is made now; if the parent has none, its own creation will make ours later.
        if (FHandle && FParent->HandleAllocated())
            ::SetParent(FHandle, FParent->FHandle);
        else if (FParent->HandleAllocated())
            Handle();
        FParent->AlignControls();
    }
}

int TWinControl::ControlCount() const
{
    int count = 0;
    for (const TWinControl* c = FFirstControl; c; c = c->FNextControl)
        ++count;
    return count;
}

// A negative index, or one at or past the count, gives null.
TWinControl* TWinControl::Controls(int Index) const
{
    TWinControl* c = Index < 0 ? nullptr : FFirstControl;
    for (; c && Index > 0; --Index)
        c = c->FNextControl;
    return c;
}

// Callers run code that may relink the children, which would break a walk along FNextControl. The
// copy holds plain pointers and keeps no control alive.
std::vector<TWinControl*> TWinControl::ControlsNow() const
{
    std::vector<TWinControl*> now;
    for (TWinControl* c = FFirstControl; c; c = c->FNextControl)
        now.push_back(c);
    return now;
}

void TWinControl::InsertControl(TWinControl* Control)
{
    // The walk follows the links themselves, so an empty list needs no case of its own. New
    // controls go last, and AlignControls stacks them in that order.
    TWinControl** link = &FFirstControl;
    while (*link)
        link = &(*link)->FNextControl;
    *link = Control;
    Control->FNextControl = nullptr;
}

void TWinControl::RemoveControl(TWinControl* Control)
{
    // Works on the link that points at the control, so removing the first one also moves
    // FFirstControl. A control not in the list changes nothing.
    for (TWinControl** link = &FFirstControl; *link; link = &(*link)->FNextControl)
        if (*link == Control)
        {
            *link = Control->FNextControl;
            Control->FNextControl = nullptr;
            return;
        }
}

void TWinControl::SetAlign(TAlign Value)
{
    FAlign = Value;
    if (FParent)
        FParent->AlignControls();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Stored as edges: 10, 20, 100, 29 becomes right 110 and bottom 49. Without a window the
    // values wait for CreateParams.
    FBounds = RECT{ALeft, ATop, ALeft + AWidth, ATop + AHeight};
    ApplyBounds();
}

void TWinControl::ApplyBounds()
{
    // The window answers with WM_MOVE and WM_SIZE, which write the place it really took back into
    // FBounds.
    if (FHandle)
        SetWindowPos(FHandle, nullptr, FBounds.left, FBounds.top, Width(), Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::UpdateBoundsFromWindow()
{
    // A minimised window reports a place that is not its own, so the last real bounds are kept.
    if (!FHandle || IsIconic(FHandle))
        return;
    RECT r{};
    GetWindowRect(FHandle, &r);
    // GetWindowRect gives screen coordinates, but a child is placed relative to its parent's
    // client area. With that area at 300, 200 on the screen, a child at 300, 229 gets 0, 29.
    if (HWND parent = GetAncestor(FHandle, GA_PARENT);
        parent && (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    FBounds = r;
}

RECT TWinControl::ClientRect() const
{
    // Before there is a window the full size stands in for the client area, with no frame taken
    // off.
    RECT r{0, 0, Width(), Height()};
    if (FHandle)
        GetClientRect(FHandle, &r);
    return r;
}

void TWinControl::AlignControls()
{
    // Placing a child can run code that sets an alignment or visibility and so calls this again;
    // FInAlign turns that inner call away.
    if (FInAlign || !FHandle)
        return;
    FInAlign = true;
    // The controls along the top edge first, in order, then those filling what is left.
    RECT rest = ClientRect();
    // In a client area of 400 by 300, alTop controls 29 and 20 high land at tops 0 and 29, and an
    // alClient control gets the remaining 400 by 251 from top 49. Several alClient controls all
    // get that same rectangle. Hidden controls take no room.
    for (TAlign side : {alTop, alClient})
        for (TWinControl* c = FFirstControl; c; c = c->FNextControl)
        {
            if (c->FAlign != side || !c->FVisible)
                continue;
            const int w = rest.right - rest.left, h = rest.bottom - rest.top;
            if (side == alTop)
            {
                c->SetBounds(rest.left, rest.top, w, c->Height());
                // The height is read again after SetBounds, since the window may have settled on
                // another one.
                rest.top += c->Height();
            }
            else
                c->SetBounds(rest.left, rest.top, w, h);
        }
    FInAlign = false;
}

void TWinControl::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    if (FHandle)
        ShowWindow(FHandle, Value ? SW_SHOW : SW_HIDE);
    // The parent lays out again because a hidden control gives up its room and a shown one needs
    // it.
    if (FParent)
        FParent->AlignControls();
}

void TWinControl::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    // Without a window only the flag is kept: CreateParams turns it into WS_DISABLED, and
    // EnabledChanged is not called from here.
    if (FHandle)
    {
        EnableWindow(FHandle, Value);
        EnabledChanged();
    }
}

bool TWinControl::Showing() const
{
    return FHandle && IsWindowVisible(FHandle) && !AnyAncestorIconic(FHandle);
}

void TWinControl::NoteSizeType(WPARAM SizeType)
{
    // Only minimising and coming back change what is on the screen; a resize does not.
    const bool minimized = SizeType == SIZE_MINIMIZED;
    if (SizeType != SIZE_MINIMIZED && SizeType != SIZE_RESTORED && SizeType != SIZE_MAXIMIZED)
        return;
    // Going from maximised to restored leaves the flag false and tells nobody; going from
    // minimised to either one does.
    if (minimized == FMinimized)
        return;
    FMinimized = minimized;
    NotifyShowingChanged();
}

void TWinControl::NotifyAncestorMoved()
{
    // Sent on every step of a drag: a walk of the links, no copy of the list,
    // as no control frees or moves a control when it hears of it.
    for (TWinControl* c = FFirstControl; c; c = c->FNextControl)
        if (c->FHandle)
            c->Perform(CM_ANCESTORMOVED);
}

void TWinControl::NotifyShowingChanged()
{
    // A window is hidden on its way out: what it holds is going too and need
    // not hear of it (a web view would be told to stop rendering just before
    // it is closed).
    if (DestroyingHandle())
        return;
    ShowingChanged();
    for (TWinControl* child : ControlsNow())
        child->NotifyShowingChanged();
}

} // namespace vcl
