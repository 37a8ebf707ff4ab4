#include "Layout.h"

#include "Application.h"
#include "SysUtils.h"

namespace vcl
{

void ApplyFormSettings(TForm& Form, const TFormSettings& Settings)
{
    Form.SetName(Settings.Name);
    Form.SetWindowClassName(Settings.ClassName);
    Form.SetCaption(Settings.Caption);
    Form.SetFormStyle(Settings.FormStyle);
    Form.SetWindowState(Settings.WindowState);
    Form.SetPosition(Settings.Position);
    Form.SetDesignedBounds(Settings.Left, Settings.Top, Settings.ClientWidth, Settings.ClientHeight);
    Form.SetColor(Settings.Color);
    Form.Font().Assign(Settings.Font);
    // Recorded only: a visible form shows itself once it is fully constructed.
    Form.SetVisibleFlagForDesign(Settings.Visible);
}

TToolBar* CreateToolBar(TForm& Form, const TToolBarSettings& Settings)
{
    TToolBar* bar = Create<TToolBar>(Form);
    bar->SetName(Settings.Name);
    bar->SetAlign(Settings.Align);
    bar->SetHeight(Settings.Height);
    bar->SetBorderWidth(Settings.BorderWidth);
    bar->SetIndent(Settings.Indent);
    bar->SetButtonSize(Settings.ButtonWidth, Settings.ButtonHeight);
    bar->SetSeparatorWidth(Settings.SeparatorWidth);
    bar->SetColor(Settings.Color);
    bar->SetShowHint(Settings.ShowHint);
    bar->SetWrapable(Settings.Wrapable);
    bar->SetEnabled(Settings.Enabled);
    // The parent is set last, so the bar has its size, colour and flags before it joins the form.
    bar->SetParent(&Form);
    return bar;
}

TImageList* CreateImageList(TComponent& Owner, const TImageListSettings& Settings)
{
    TImageList* images = Create<TImageList>(Owner);
    images->SetName(Settings.Name);
    images->SetSize(Settings.Width, Settings.Height);
    if (!images->AddFromResources(Settings.ColourBitmap, Settings.MaskBitmap))
    {
        const std::wstring reason = SysErrorMessage(GetLastError());
        ReportFailure(std::wstring(L"The pictures of ") + Settings.Name.c_str() +
                      L" could not be loaded from the program's resources" +
                      (reason.empty() ? std::wstring() : L": " + reason) +
                      L". Buttons that use them show none.");
    }
    return images;
}

} // namespace vcl
