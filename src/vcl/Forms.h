// Forms and the application object: MDI frames and children, the main form,
// the message loop, and the list of forms in the order of their focus.
#pragma once
#include "Controls.h"
#include "Graphics.h"
#include "Units.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vcl
{

enum TFormStyle
{
    fsNormal,
    fsMDIChild,
    fsMDIForm
};

enum TWindowState
{
    wsNormal,
    wsMinimized,
    wsMaximized
};

enum TPosition
{
    poDesigned,
    poDefault
};

enum TCloseAction
{
    caNone,
    caHide,
    caFree,
    caMinimize
};

enum TTileMode
{
    tbHorizontal,
    tbVertical
};

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TMDIClient;

class TForm : public TWinControl
{
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // The window class registered for this form class ("TMainForm").
    void SetWindowClassName(std::wstring Value) { FClassName = std::move(Value); }

    const std::wstring& Caption() const { return FCaption; }
    void SetCaption(std::wstring Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value) { FFormStyle = Value; }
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
        F* self = static_cast<F*>(this);
        FFieldClearers.push_back([self, Field](TComponent* freed) {
            if (static_cast<TComponent*>(self->*Field) == freed)
                self->*Field = nullptr;
        });
    }

    // MDI frames only.
    HWND ClientHandle() const;
    int MDIChildCount() const;
    TForm* MDIChildren(int Index) const;
    TTileMode TileMode() const { return FTileMode; }
    void SetTileMode(TTileMode Value) { FTileMode = Value; }
    void Tile();
    void Cascade();

    // Shows the form now if it was designed visible.
    void AfterConstruction() override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
    LRESULT DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam) override;
    void DestroyWnd() override;
    void ShowingChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void RecordWindowState(WPARAM SizeType);
    void PaintBackground(HDC DC);
    void NotifyMDIChildren(UINT Msg);
    TForm* ParentFrame() const;

    std::wstring FClassName = L"TForm";
    std::wstring FCaption;
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    int FDesignedLeft = 0, FDesignedTop = 0, FClientWidth = 0, FClientHeight = 0;
    TWindowState FWindowState = wsNormal;
    TColor FColor = clBtnFace;
    TFont FFont;
    TTileMode FTileMode = tbHorizontal;
    bool FShown = false;
    std::unique_ptr<TMDIClient> FClient;
    std::vector<std::function<void(TComponent*)>> FFieldClearers;
};

class TApplication : public TComponent
{
public:
    TApplication();
    ~TApplication() override;

    void Initialize();

    // Creates a form that the application owns; the first becomes the main form.
    template <class T>
    void CreateForm(T*& Reference)
    {
        Reference = Create<T>(*this);
        if (!FMainForm)
            FMainForm = Reference;
    }

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void ShowMainForm();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles one message, waiting for it; false once the loop must end.
    bool HandleMessage();

    TForm* MainForm() const { return FMainForm; }
    const std::wstring& Title() const { return FTitle; }
    void SetTitle(std::wstring Value) { FTitle = std::move(Value); }
    HICON Icon() const { return FIcon; }

    // Every form, the one that had the focus most recently first; forms that
    // never had it after those, in the order they were created.
    int FormCount() const { return static_cast<int>(FForms.size()); }
    TForm* Forms(int Index) const { return FForms.at(static_cast<size_t>(Index)); }

private:
    friend class TForm;
    void AddForm(TForm* Form);
    void RemoveForm(TForm* Form);
    void FormFocused(TForm* Form);
    void DispatchOne(MSG& Msg);

    std::wstring FTitle;
    HICON FIcon = nullptr;
    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms;
    bool FTerminated = false;
    HRESULT FOleResult = E_FAIL;
};

// The application object, from the platform's start-up to its end.
extern TApplication* Application;

// The executable's file name up to its first full stop, every character
// after the first in lower case: what the application is called by default.
std::wstring DefaultApplicationTitle(const std::wstring& ExePath);

// The platform's start-up and end: creates the application object, then runs
// the units' start-up sections in the order given. At the end the
// application frees its forms, the units' end sections run in reverse
// order, and the application object goes.
class TProgramUnits
{
public:
    explicit TProgramUnits(std::initializer_list<TUnit> Units);
    ~TProgramUnits();
    TProgramUnits(const TProgramUnits&) = delete;
    TProgramUnits& operator=(const TProgramUnits&) = delete;

private:
    std::unique_ptr<TApplication> FApplication;
    std::vector<TUnit> FUnits;
};

} // namespace vcl
