// The window control that hosts a browser's web view: the web view fills its
// client area, takes the keyboard focus with it, hears when a window above
// the control moves (CM_ANCESTORMOVED), stops rendering while the control is
// not on the screen and is closed as the control's window goes.
#pragma once
#include "Controls.h"

namespace wv
{

class TWVBrowser;

class TWVWindowParent : public vcl::TWinControl
{
public:
    explicit TWVWindowParent(vcl::TComponent* AOwner);

    // A reference, not ownership; cleared when the browser is freed first.
    TWVBrowser* Browser() const { return FBrowser; }
    void SetBrowser(TWVBrowser* Value);

    // Sets the web view's bounds to the client rectangle; does nothing while
    // there is no web view (it is done on every resize as well).
    void UpdateSize();

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
    void Resize() override;
    void ShowingChanged() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TWVBrowser* FBrowser = nullptr;
};

} // namespace wv
