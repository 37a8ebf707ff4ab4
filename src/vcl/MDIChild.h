// The MDI child (FormStyle fsMDIChild): a form that lives in the main form's
// MDI client, is destroyed and activated through it, and minimises when
// closed unless its OnClose says otherwise.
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

} // namespace vcl
