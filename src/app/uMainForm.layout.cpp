// The designed main frame: every setting, component and event binding.
#include "Layout.h"
#include "resource.h"
#include "uMainForm.h"

#include <array>

namespace
{
using namespace vcl;

// The frame is created hidden, and TApplication::Run shows it through ShowMainForm. Its FormShow
// reads ToolBar2, so the frame may appear only after LoadLayout has made the toolbar.
const TFormSettings Form{
    .Name = L"MainForm",
    .ClassName = L"TMainForm",
    .Caption = L"Zafirel de La Velta",
    .FormStyle = fsMDIForm,
    .WindowState = wsMaximized,
    .Position = poDesigned,
    .Left = 465,
    .Top = 133,
    .ClientWidth = 614,
    .ClientHeight = 313,
    .Color = clAppWorkSpace,
    .Font = {.Name = L"Default",
             .Height = -11,
             .Color = clBlack,
             .Bold = false,
             .Italic = false,
             .Charset = DEFAULT_CHARSET},
    .Visible = false,
};

// The toolbar starts disabled, and that state doubles as the mark that no browser window has been
// opened yet. FormShow and LoaderEnvironmentCreated each open the first window only while it is
// disabled, then enable it, so whichever comes second does nothing. Starting it enabled would
// leave the frame without its first window.
const TToolBarSettings ToolBar2{
    .Name = L"ToolBar2",
    .Align = alTop,
    .Height = 30,
    .BorderWidth = 1,
    .Indent = 5,
    .ButtonWidth = 23,
    .ButtonHeight = 22,
    .SeparatorWidth = 8,
    .Color = clBtnFace,
    .ShowHint = true,
    .Wrapable = false,
    .Enabled = false,
};

// The button table below picks its pictures from this list by index, up to 17, so both bitmaps
// must hold at least 18 images of 16 by 16. Separators carry -1.
const TImageListSettings ImageList1{
    .Name = L"ImageList1",
    .Width = 16,
    .Height = 16,
    .ColourBitmap = IDB_TOOLBAR,
    .MaskBitmap = IDB_TOOLBAR_MASK,
};

using Button = TToolButtonLayout<TMainForm>;
// Left to right.
const std::array<Button, 10> Buttons{{
    {&TMainForm::ToolButton9, L"ToolButton9", tbsButton, L"New|Create a new Windows", L"&New", 6,
     &TMainForm::FileNew1Execute},
    {&TMainForm::ToolButton1, L"ToolButton1", tbsSeparator, L"", L"", -1, nullptr},
    {&TMainForm::ToolButton2, L"ToolButton2", tbsButton, L"Horizontal", L"Windows", 15,
     &TMainForm::HorizontalClick},
    {&TMainForm::ToolButton3, L"ToolButton3", tbsSeparator, L"", L"", -1, nullptr},
    {&TMainForm::ToolButton4, L"ToolButton4", tbsButton, L"Vertical", L"ToolButton4", 16,
     &TMainForm::VerticalClick},
    {&TMainForm::ToolButton5, L"ToolButton5", tbsSeparator, L"", L"", -1, nullptr},
    {&TMainForm::ToolButton8, L"ToolButton8", tbsButton, L"Cascada", L"ToolButton8", 17,
     &TMainForm::CascadaClick},
    {&TMainForm::ToolButton7, L"ToolButton7", tbsSeparator, L"", L"", -1, nullptr},
    {&TMainForm::ToolButton6, L"ToolButton6", tbsButton, L"Minimizar", L"ToolButton6", 10,
     &TMainForm::MinimizarClick},
    {&TMainForm::ToolButton10, L"ToolButton10", tbsSeparator, L"", L"", -1, nullptr},
}};
} // namespace

void TMainForm::LoadLayout()
{
    ApplyFormSettings(*this, Form);
    OnShow = Bind<&TMainForm::FormShow>(this);
    // Inside this method the plain name means the field, so the settings constant of the same name
    // needs the leading colons. The toolbar must come before its buttons, which are created on it.
    this->ToolBar2 = CreateToolBar(*this, ::ToolBar2);
    CreateToolButtons<TMainForm>(*this, *this->ToolBar2, Buttons);
    this->ImageList1 = CreateImageList(*this, ::ImageList1);
    this->ToolBar2->SetImages(this->ImageList1);
    BindComponentField(&TMainForm::ToolBar2);
    BindComponentField(&TMainForm::ImageList1);
}
