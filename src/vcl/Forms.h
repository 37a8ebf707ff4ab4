// Forms: the windows the program's layouts describe. What every form does is
// here; what an MDI frame or an MDI child adds lives in MDIFrame.h and
// MDIChild.h, chosen by the form's FormStyle.
#pragma once
#include "Controls.h"
#include "Graphics.h"

#include <memory>
#include <string>
#include <vector>

namespace vcl
{

// A form keeps each of these in a byte: every browser window has them.
enum TFormStyle : unsigned char
{
    fsNormal,
    fsMDIChild,
    fsMDIForm
};

enum TWindowState : unsigned char
{
    wsNormal,
    wsMinimized,
    wsMaximized
};

// Where a form opens: the layouts place every form where it was designed.
enum TPosition : unsigned char
{
    poDesigned
};

enum TCloseAction
{
    caHide,
    caFree,
    caMinimize
};

enum TTileMode
{
    tbHorizontal,
    tbVertical
};

using TCloseEvent = TMethod<void(TObject* Sender, TCloseAction& Action)>;

class TForm;
class TMDIFrameBehaviour;

// What a form's style makes of its window, for the form it is given. A plain
// form uses this as it is; an MDI frame and an MDI child override what they
// do differently. A plain form's and an MDI child's keep nothing of their
// own, so one object of each serves every form of its style (an object on
// the heap for each was a block more for every browser window); an MDI
// frame's keeps the frame's client window, and each frame has its own.
class TFormBehaviour
{
public:
    TFormBehaviour() = default;
    virtual ~TFormBehaviour() = default;
    TFormBehaviour(const TFormBehaviour&) = delete;
    TFormBehaviour& operator=(const TFormBehaviour&) = delete;

    virtual void CreateParams(TForm& /*Form*/, TCreateParams& /*Params*/) {}
    virtual void CreateWnd(TForm& /*Form*/) {}
    // Sees each message before the form does; true when it has answered it.
    virtual bool WndProc(TForm& /*Form*/, UINT /*Msg*/, WPARAM /*WParam*/, LPARAM /*LParam*/,
                         LRESULT& /*Result*/)
    {
        return false;
    }
    virtual LRESULT DefaultHandler(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam);
    virtual void DestroyWnd(TForm& Form);
    virtual void ShowingChanged(TForm& /*Form*/) {}
    // The form has just been put on the screen.
    virtual void Shown(TForm& /*Form*/) {}
    // What closing the form does unless its OnClose says otherwise.
    virtual TCloseAction DefaultCloseAction() const { return caHide; }

protected:
    static void NotifyShowingChanged(TForm& AForm);
    // What the form does with a message after its behaviour, as a window control.
    static LRESULT ControlWndProc(TForm& AForm, UINT Msg, WPARAM WParam, LPARAM LParam);
};

class TForm : public TWinControl
{
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // The window class registered for this form class ("TMainForm").
    void SetWindowClassName(TText Value) { FClassName = std::move(Value); }

    std::wstring Caption() const;
    void SetCaption(TText Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    // Set before the window exists, as the layouts do.
    void SetFormStyle(TFormStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    // Where the window goes when normal: for an MDI child, in its frame's client area.
    void SetDesignedBounds(int ALeft, int ATop, int AClientWidth, int AClientHeight);
    int ClientWidth() const;
    int ClientHeight() const;
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFont& Font() { return FFont; }

    TNotifyEvent OnShow;
    TCloseEvent OnClose;

    void SetVisible(bool Value) override;
    // The designer's Visible: whether the form shows itself when created.
    void SetVisibleFlagForDesign(bool Value) { SetVisibleFlag(Value); }
    void Show();
    void Hide();
    // Asks the form to close, as its close box does; OnClose decides what that means.
    void Close();
    // Frees the form once control is back in the message loop.
    void Release();

    // Clears a component field of the form when its component is freed.
    template <class F, class C>
    void BindComponentField(C* F::*Field)
    {
        C*& field = static_cast<F*>(this)->*Field;
        FFieldClearers.push_back({&field, &ClearFieldOf<C>});
    }

    // MDI frames only (MDIFrame.h); any other form has no client and no children.
    TMDIFrameBehaviour* MDIFrame() const { return FMDIFrame.get(); }
    HWND ClientHandle() const;
    int MDIChildCount() const;
    TForm* MDIChildren(int Index) const;
    TTileMode TileMode() const;
    void SetTileMode(TTileMode Value);
    void Tile();
    void Cascade();

    // Shows the form now if it was designed visible.
    void AfterConstruction() override;
    // Frees the form's components while all of the form, its fields too, still exists.
    void BeforeDestruction() override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    // A form's messages come here from TWinControl's window procedure (which
    // runs posted calls and keeps exceptions in). The form notes its window
    // state and keeps the caption of a window that goes; its style's behaviour
    // answers first what the style does differently (TFormBehaviour::WndProc:
    // an MDI child moves the focus on to its control and answers the MDI key
    // translation while MDIKeyCommand asks it; an MDI frame tells its
    // children that it moved); then the form answers what every form does
    // (closing, its background, the focus, moves, which its controls hear of),
    // and TWinControl::WndProc the rest, ending in DefaultHandler: the
    // style's DefWindowProc, DefMDIChildProc or DefFrameProc. The program's
    // forms override none of these: they have the form's and their
    // components' events.
    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
    LRESULT DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam) override;
    void DestroyWnd() override;
    void ShowingChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TFormBehaviour;
    // Destroys the main form's window at the end of the run, before any form is freed.
    friend class TApplication;
    // A field of the derived form, and the function that clears it for its
    // component's type: no object of its own for each field.
    struct TFieldClearer
    {
        void* Field;
        void (*ClearIf)(void* Field, TComponent* Freed);
    };
    template <class C>
    static void ClearFieldOf(void* Field, TComponent* Freed)
    {
        C*& field = *static_cast<C**>(Field);
        if (static_cast<TComponent*>(field) == Freed)
            field = nullptr;
    }

    // The behaviour of the form's style (see TFormBehaviour).
    TFormBehaviour& Behaviour() const;
    void RecordWindowState(WPARAM SizeType);
    void KeepCaptionOfWindow();
    void PaintBackground(HDC DC);

    TText FClassName;
    TText FCaption;
    // An MDI frame's own behaviour; none for any other form.
    std::unique_ptr<TMDIFrameBehaviour> FMDIFrame;
    int FDesignedLeft = 0, FDesignedTop = 0, FClientWidth = 0, FClientHeight = 0;
    TColor FColor = clBtnFace;
    TFont FFont;
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    bool FShown = false;
    std::vector<TFieldClearer> FFieldClearers;
};

} // namespace vcl
