// Form layouts as data: a form's settings, its components' settings and its
// event bindings are tables in one place, apart from the handlers, the way a
// form designer stores them. These helpers turn the tables into components.
#pragma once
#include "ComCtrls.h"
#include "Forms.h"
#include "ImgList.h"

#include <span>

namespace vcl
{

// The components and the window class keep their names as pointers to the
// text written in these tables.
struct TFormSettings
{
    TText Name;
    TText ClassName;
    TText Caption;
    TFormStyle FormStyle;
    TWindowState WindowState;
    TPosition Position;
    int Left, Top, ClientWidth, ClientHeight;
    TColor Color;
    TFontSettings Font;
    bool Visible;
};

struct TToolBarSettings
{
    TText Name;
    TAlign Align;
    int Height;
    int BorderWidth;
    int Indent;
    int ButtonWidth, ButtonHeight;
    int SeparatorWidth;
    TColor Color;
    bool ShowHint;
    bool Wrapable;
    bool Enabled;
};

struct TImageListSettings
{
    TText Name;
    int Width, Height;
    UINT ColourBitmap, MaskBitmap;
};

// One toolbar button of form class F: the field that holds it, its settings
// and the handler its click runs (none for a separator).
template <class F>
struct TToolButtonLayout
{
    TToolButton* F::*Field;
    TText Name;
    TToolButtonStyle Style;
    const wchar_t* Hint;
    const wchar_t* Caption;
    int ImageIndex;
    void (F::*OnClick)(TObject* Sender);
};

void ApplyFormSettings(TForm& Form, const TFormSettings& Settings);
TToolBar* CreateToolBar(TForm& Form, const TToolBarSettings& Settings);
TImageList* CreateImageList(TComponent& Owner, const TImageListSettings& Settings);

template <class F>
void CreateToolButtons(F& Form, TToolBar& ToolBar, std::span<const TToolButtonLayout<F>> Buttons)
{
    for (const TToolButtonLayout<F>& row : Buttons)
    {
        TToolButton* button = Create<TToolButton>(Form);
        button->SetName(row.Name);
        button->SetStyle(row.Style);
        button->SetHint(row.Hint);
        button->SetCaption(row.Caption);
        button->SetImageIndex(row.ImageIndex);
        // The event holds the row, which lasts as the table does; the form is
        // the button's owner.
        if (row.OnClick)
            button->OnClick = [Row = &row](TObject* Sender) {
                F& form = static_cast<F&>(*static_cast<TComponent*>(Sender)->Owner());
                (form.*(Row->OnClick))(Sender);
            };
        button->SetParent(&ToolBar);
        Form.*row.Field = button;
        Form.BindComponentField(row.Field);
    }
}

} // namespace vcl
