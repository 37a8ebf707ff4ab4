// Window controls for tests of the component layer.
#pragma once
#include "Controls.h"

#include <functional>
#include <string>
#include <utility>

namespace testing_support
{

// A control whose window is of the class given: hidden and top-level, or
// with Child a child of its parent as the layer makes one. OnMade runs once
// its window exists.
class ProbeControl : public vcl::TWinControl
{
public:
    enum TKind
    {
        Hidden,
        Child
    };

    ProbeControl(vcl::TComponent* AOwner, std::wstring ClassName, TKind Kind = Hidden)
        : TWinControl(AOwner), FClassName(std::move(ClassName)), FKind(Kind)
    {
    }
    using TWinControl::DestroyHandle;
    std::function<void()> OnMade;

protected:
    void CreateParams(vcl::TCreateParams& Params) override
    {
        TWinControl::CreateParams(Params);
        Params.WindowClass = FClassName.c_str();
        if (FKind == Hidden)
            Params.Style = WS_POPUP;
    }
    void CreateWnd() override
    {
        if (OnMade)
            OnMade();
    }

private:
    std::wstring FClassName;
    TKind FKind;
};

} // namespace testing_support
