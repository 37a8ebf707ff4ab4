// The toolbar and its buttons over the system's toolbar control. Buttons
// show pictures only; a hint's short part (before "|") is the tooltip.
#pragma once
#include "Controls.h"
#include "Graphics.h"
#include "ImgList.h"

#include <string>
#include <vector>

namespace vcl
{

// The part of a hint before its first "|": the tooltip. The part after it,
// the long hint, is shown nowhere.
std::wstring GetShortHint(const std::wstring& Hint);

enum TToolButtonStyle
{
    tbsButton,
    tbsSeparator
};

class TToolBar;

class TToolButton : public TComponent
{
public:
    explicit TToolButton(TComponent* AOwner) : TComponent(AOwner) {}
    ~TToolButton() override;

    // Adds the button to the end of the toolbar's row.
    void SetParent(TToolBar* AParent);
    TToolBar* Parent() const { return FParent; }

    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle Value) { FStyle = Value; }
    const std::wstring& Hint() const { return FHint; }
    void SetHint(std::wstring Value) { FHint = std::move(Value); }
    const std::wstring& Caption() const { return FCaption; }
    void SetCaption(std::wstring Value) { FCaption = std::move(Value); }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value) { FImageIndex = Value; }

    TNotifyEvent OnClick;
    // What a click on the button does, while it can be clicked.
    void Click();

private:
    friend class TToolBar;
    TToolBar* FParent = nullptr;
    TToolButtonStyle FStyle = tbsButton;
    std::wstring FHint;
    std::wstring FCaption;
    int FImageIndex = -1;
};

class TToolBar : public TWinControl
{
public:
    explicit TToolBar(TComponent* AOwner);
    ~TToolBar() override;

    void SetHeight(int Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value) { FBorderWidth = Value; }
    int Indent() const { return FIndent; }
    void SetIndent(int Value) { FIndent = Value; }
    void SetButtonSize(int AWidth, int AHeight);
    int ButtonWidth() const { return FButtonWidth; }
    int ButtonHeight() const { return FButtonHeight; }
    int SeparatorWidth() const { return FSeparatorWidth; }
    void SetSeparatorWidth(int Value) { FSeparatorWidth = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    bool Wrapable() const { return FWrapable; }
    void SetWrapable(bool Value) { FWrapable = Value; }

    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    TToolButton* Buttons(int Index) const { return FButtons.at(static_cast<size_t>(Index)); }
    // The command id the system's toolbar knows a button by.
    static int CommandId(int Index) { return FirstCommandId + Index; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
    void EnabledChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TToolButton;
    static constexpr int FirstCommandId = 100;
    void SendImageList();
    void AddButton(TToolButton* Button);
    void RemoveButton(TToolButton* Button);
    TToolButton* ButtonOfCommand(int Id) const;
    void FillTooltip(int Id, wchar_t* Text, int Capacity) const;
    LRESULT HandleNotify(const NMHDR* Header);

    std::vector<TToolButton*> FButtons;
    int FBorderWidth = 0;
    int FIndent = 0;
    int FButtonWidth = 23;
    int FButtonHeight = 22;
    int FSeparatorWidth = 8;
    TColor FColor = clBtnFace;
    TImageList* FImages = nullptr;
    bool FShowHint = false;
    bool FWrapable = true;
};

} // namespace vcl
