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
    static TForm* ParentFrame(const TForm& Child);
    // The child's own window takes no keys: the focus goes on to its first control that can take it.
    static void FocusFirstControl(TForm& Child);
};

// The child that `Client`, an MDI client window, has active; null for none.
HWND ActiveMDIChild(HWND Client);
// Whether `Child` is the active child of the MDI client it lives in.
bool IsActiveMDIChild(const TForm& Child);

// The system command (SC_CLOSE, SC_NEXTWINDOW, SC_PREVWINDOW) that the
// message loop would carry out for `Key` pressed in `Child` (`KeyData` is the
// WM_KEYDOWN's lParam), asked of the system's MDI key translation itself, so
// a key the loop never saw (typed into another process's window inside the
// child) moves through the children as it would anywhere else in the frame.
// Nothing is carried out; 0 when the loop would take no command for the key.
WPARAM MDIKeyCommand(const TForm& Child, UINT Key, LPARAM KeyData);

} // namespace vcl
