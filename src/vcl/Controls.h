// Window controls: one object per window, one message dispatch per class.
// A window of our own classes keeps its object in GWLP_USERDATA, a subclassed
// window of a system class in a window property; the object lets go of its
// window at WM_NCDESTROY, so a window destroyed by the system never leaves a
// dangling handle behind. A window destroyed from its object's destructor
// still sends that object its last messages (WM_DESTROY, WM_NCDESTROY and
// whatever they cause): they reach only the classes not yet destroyed
// (during ~TForm, TForm's WndProc, no longer the derived form's).
#pragma once
#include "Classes.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace vcl
{

// Messages of the component layer itself, never sent by the system.
enum : UINT
{
    CM_BASE = WM_APP + 0x3A00,
    CM_POSTEDCALL = CM_BASE + 1,    // runs a call posted with PostCall
    CM_ANCESTORMOVED = CM_BASE + 2, // a window above this control moved on the screen, or is being dragged
    CM_FOCUSCHANGED = CM_BASE + 3,  // to a form: one of its windows took the focus
    CN_COMMAND = CM_BASE + 4,       // WM_COMMAND, reflected to the control that sent it
    CN_NOTIFY = CM_BASE + 5,        // WM_NOTIFY, reflected likewise
};

// The alignments the layouts use: none, along the top edge, filling the rest.
// A byte, kept beside the control's flags.
enum TAlign : unsigned char
{
    alNone,
    alTop,
    alClient
};

// A call for the message loop: a function and at most two words it captures
// (the object it runs on and one argument), held by value without allocating.
using TPostedCall = TMethod<void(), 2>;

struct TCreateParams
{
    const wchar_t* WindowClass = nullptr;
    bool SystemClass = false; // a class of the system's: the window is subclassed after creation
    DWORD Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    void* Param = nullptr;
    const wchar_t* Caption = L"";
    HICON Icon = nullptr;
};

class TWinControl : public TComponent
{
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The window, created on demand (together with the parent's window).
    HWND Handle();
    HWND HandleIfAllocated() const { return FHandle; }
    bool HandleAllocated() const { return FHandle != nullptr; }

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* AParent);
    int ControlCount() const;
    // The child control at `Index`, in the order they were given this parent; none out of range.
    TWinControl* Controls(int Index) const;
    // The first child control, and the one after a child: a walk without indices.
    TWinControl* FirstControl() const { return FFirstControl; }
    TWinControl* NextControl() const { return FNextControl; }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);

    int Left() const { return FBounds.left; }
    int Top() const { return FBounds.top; }
    int Width() const { return FBounds.right - FBounds.left; }
    int Height() const { return FBounds.bottom - FBounds.top; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    RECT ClientRect() const;

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    // On the screen: its window and every window above it visible, none minimised.
    bool Showing() const;

    static TWinControl* FromHandle(HWND Wnd);

    // Runs `Call` later, from the message loop, on the window the control has
    // now: how the layers and the program leave work for after the message,
    // click or runtime callback they are in. Calls run in the order they were
    // posted, each once. A call whose window is destroyed first (by the
    // control or by the system) or whose control is freed is dropped and
    // never runs, not even when a new window of the control, or another
    // control's window with the same handle, follows. A call may free its
    // control; nothing it throws leaves the message dispatch. Returns false,
    // posting nothing, while the control has no window (none is made for
    // the call) or when the thread's message queue is full.
    bool PostCall(TPostedCall Call);

protected:
    virtual void CreateParams(TCreateParams& Params);
    // The window exists; set up what needs the handle.
    virtual void CreateWnd() {}
    // The window could not be made, for `Reason`; nothing is retried, the
    // control stays without one. By default the failure is reported to the
    // program (ReportFailure in Application.h) once the outermost creation
    // under way is done; a control whose owner copes without the window
    // overrides this.
    virtual void CreationFailed(std::wstring Reason);
    // The control's message dispatch; falls back to DefaultHandler.
    virtual LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam);
    // What the window class does by itself.
    virtual LRESULT DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam);
    // Enabled() changed while the window exists.
    virtual void EnabledChanged() {}
    // The client area changed size; aligned controls are already laid out.
    virtual void Resize() {}
    // Showing() may have changed: the control, or a window above it, was shown,
    // hidden, minimised or restored.
    virtual void ShowingChanged() {}
    // How the window is destroyed; MDI children ask their client to do it.
    virtual void DestroyWnd();

    void DestroyHandle();
    // While DestroyHandle destroys this control's window.
    bool DestroyingHandle() const { return DestroyingControl == this; }
    // Records visibility without touching the window (forms show themselves).
    void SetVisibleFlag(bool Value) { FVisible = Value; }
    // Lays out the aligned child controls over the client area.
    void AlignControls();
    void NotifyShowingChanged();
    // Sends CM_ANCESTORMOVED to the child controls that have a window: a
    // form does when it moves, and every control passes it on to its own.
    void NotifyAncestorMoved();
    // A WM_SIZE's size type: tells ShowingChanged when the window was minimised or came back.
    void NoteSizeType(WPARAM SizeType);
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);

private:
    static LRESULT CALLBACK StaticWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    static bool IsOwnClass(HWND Wnd);
    static TWinControl* Lookup(HWND Wnd);
    LRESULT Dispatch(UINT Msg, WPARAM WParam, LPARAM LParam);
    void CreateHandle();
    void MakeWindow();
    void Attach(HWND Wnd);
    void Detach();
    void InsertControl(TWinControl* Control);
    void RemoveControl(TWinControl* Control);
    // The child controls as they are now, for a walk that their handlers may change.
    std::vector<TWinControl*> ControlsNow() const;
    void ApplyBounds();
    void UpdateBoundsFromWindow();
    void ReflectTo(HWND Control, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result, bool& Handled);
    // A call waiting for its message; the message names the control and the serial.
    struct TPendingCall
    {
        unsigned short Serial;
        TPostedCall Call;
    };
    void RunPostedCall(WPARAM Target, LPARAM Serial);
    void DropPendingCall(std::vector<TPendingCall>::iterator Call);

    HWND FHandle = nullptr;
    WNDPROC FDefWndProc = nullptr;
    TWinControl* FParent = nullptr;
    // The child controls, in order, as a list through the children: the
    // parent knows the first, each child the next. Two words a control and
    // no block of the heap (a list of its own cost every control three words,
    // and every browser window a block for its one control): 8 bytes and a
    // block less a browser window, which the benchmark's memory per window
    // counts.
    TWinControl* FFirstControl = nullptr;
    TWinControl* FNextControl = nullptr;
    // Made on the first call and gone again once no call waits: most
    // controls never post one, and those that do are mostly waiting for none.
    std::unique_ptr<std::vector<TPendingCall>> FPendingCalls;
    RECT FBounds{};
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    bool FInAlign = false;
    bool FMinimized = false;
    bool FCreationFailed = false;
    unsigned short FLastPostSerial = 0;

    static inline TWinControl* CreationControl = nullptr;
    // The control whose window DestroyHandle is destroying now.
    static inline TWinControl* DestroyingControl = nullptr;
    // What failed in the outermost creation under way, told once it is done.
    static inline std::vector<std::wstring>* HeldFailures = nullptr;
};

} // namespace vcl
