// The MDI child (FormStyle fsMDIChild): a form that lives in the main form's
// MDI client, is destroyed and activated through it, and minimises when
// closed unless its OnClose says otherwise; and what an MDI child asks of
// its client: whether it is the active one, and what a key would do there.
#pragma once
#include "Forms.h"

namespace vcl
{

class TMDIChildBehaviour : public TFormBehaviour
{
public:
    void CreateParams(TForm& Form, TCreateParams& Params) override;
    bool WndProc(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
    LRESULT DefaultHandler(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam) override;
    void DestroyWnd(TForm& Form) override;
    void Shown(TForm& Form) override;
    TCloseAction DefaultCloseAction() const override { return caMinimize; }

private:
    // The child's own window takes no keys: the focus goes on to its first control that can take it.
    static void FocusFirstControl(TForm& Child);
};

// The child that `Client`, an MDI client window, has active; null for none.
HWND ActiveMDIChild(HWND Client);
// Whether `Child` is the active child of the MDI client it lives in.
bool IsActiveMDIChild(const TForm& Child);

// A key pressed or released in a window of another process inside an MDI
// child (a web page's window), which the frame's message loop never sees.
struct TForeignKey
{
    UINT Key;
    LPARAM KeyData; // the lParam of the key's message
    bool Down;      // pressed or repeating; false: released
    bool Repeat;    // pressed while it was down already
    bool Alt;       // with Alt held (a system key)
};

// Takes from the window the keys the frame's loop would take for itself:
// Ctrl+F4, Ctrl+F6 and Ctrl+Shift+F6 pressed, whose command `Child` then
// carries out from the loop, once however long the key is held; and the
// repeats and the release of such a key, also when they come to another
// child's window because the press made that child active. True: the key is
// taken, and the window must not see it.
bool TakeMDIKey(TForm& Child, const TForeignKey& Key);

} // namespace vcl
