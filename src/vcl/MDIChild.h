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
    using TFormBehaviour::TFormBehaviour;

    void CreateParams(TCreateParams& Params) override;
    bool WndProc(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
    LRESULT DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam) override;
    void DestroyWnd() override;
    void Shown() override;
    TCloseAction DefaultCloseAction() const override { return caMinimize; }

private:
    TForm* ParentFrame() const;
    // The child's own window takes no keys: the focus goes on to its first control that can take it.
    void FocusFirstControl();
};

} // namespace vcl
