/*
 * Drives the system's toolbar control from a list of button objects. CreateWnd turns that list
 * into the window's row, giving each button a command id made from its place, and ButtonOfCommand
 * maps an id back when a click or a tooltip request arrives. Both arrive as messages the parent
 * window reflects to the toolbar, and WndProc leads them to Click or FillTooltip. Buttons and
 * toolbar hold plain pointers to each other, so whichever goes first clears the other's reference.
 */
#include "ComCtrls.h"

#include <algorithm>

namespace vcl
{

// "Open|Opens a file" gives "Open", a hint without a bar comes back whole, and "|Opens a file"
// gives an empty string.
std::wstring GetShortHint(const std::wstring& Hint)
{
    const size_t bar = Hint.find(L'|');
    return bar == std::wstring::npos ? Hint : Hint.substr(0, bar);
}

// ---------------------------------------------------------------------------
// TToolButton

TToolButton::~TToolButton()
{
    if (FParent)
        FParent->RemoveButton(this);
}

void TToolButton::SetParent(TToolBar* AParent)
{
    // Setting the same parent again must change nothing: going on would move the button to the end
    // of the row.
    if (FParent == AParent)
        return;
    if (FParent)
        FParent->RemoveButton(this);
    FParent = AParent;
    if (FParent)
        FParent->AddButton(this);
}

void TToolButton::Click()
{
    // Separators, buttons without a toolbar and buttons of a disabled toolbar ignore the click,
    // also when code calls this directly.
    if (FStyle == tbsButton && FParent && FParent->Enabled() && OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetAlign(alTop);
    SetBounds(0, 0, 100, 29);
}

TToolBar::~TToolBar()
{
    // Buttons may outlive the toolbar; with FParent cleared, their destructors do not call
    // RemoveButton on a freed object.
    for (TToolButton* button : FButtons)
        button->FParent = nullptr;
    // Goes through the setter to end the free notification, as the list may outlive the toolbar.
    SetImages(nullptr);
}

void TToolBar::SetHeight(int Value)
{
    SetBounds(Left(), Top(), Width(), Value);
}

void TToolBar::SetButtonSize(int AWidth, int AHeight)
{
    FButtonWidth = AWidth;
    FButtonHeight = AHeight;
}

void TToolBar::SetImages(TImageList* Value)
{
    if (FImages)
        RemoveFreeNotification(FImages);
    FImages = Value;
    if (FImages)
        FreeNotification(FImages);
    SendImageList();
}

void TToolBar::SendImageList()
{
    // Without a window there is nothing to tell; CreateWnd sends the list once there is one.
    if (HWND wnd = HandleIfAllocated())
        SendMessageW(wnd, TB_SETIMAGELIST, 0,
                     reinterpret_cast<LPARAM>(FImages ? FImages->Handle() : nullptr));
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation)
{
    // Heard before the list is destroyed: the control never holds a freed list.
    if (Operation == opRemove && AComponent == FImages)
    {
        FImages = nullptr;
        SendImageList();
    }
}

void TToolBar::CreateParams(TCreateParams& Params)
{
    // The base fills in bounds, parent and state first; the lines below add to its style.
    // SystemClass makes MakeWindow skip registration and subclass the finished window instead.
    TWinControl::CreateParams(Params);
    Params.WindowClass = TOOLBARCLASSNAMEW;
    Params.SystemClass = true;
    // The two CCS_NO flags for aligning and resizing stop the control from placing itself, which
    // would fight the parent's AlignControls.
    Params.Style |= TBSTYLE_FLAT | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    if (FShowHint)
        Params.Style |= TBSTYLE_TOOLTIPS;
    if (FWrapable)
        Params.Style |= TBSTYLE_WRAPABLE;
}

void TToolBar::AddButton(TToolButton* Button)
{
    FButtons.push_back(Button);
}

void TToolBar::RemoveButton(TToolButton* Button)
{
    auto it = std::find(FButtons.begin(), FButtons.end(), Button);
    if (it == FButtons.end())
        return;
    // TB_DELETEBUTTON takes a position, not a command id, so it is sent while the button still has
    // its place in FButtons.
    if (HWND wnd = HandleIfAllocated())
        SendMessageW(wnd, TB_DELETEBUTTON, static_cast<WPARAM>(it - FButtons.begin()), 0);
    FButtons.erase(it);
}

void TToolBar::CreateWnd()
{
    HWND wnd = HandleIfAllocated();
    // The control needs the structure's size before any button is added, as it tells the version
    // of TBBUTTON from it.
    SendMessageW(wnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (FImages)
        SendImageList();
    SendMessageW(wnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
    SendMessageW(wnd, TB_SETINDENT, static_cast<WPARAM>(FIndent), 0);
    std::vector<TBBUTTON> buttons;
    for (size_t i = 0; i < FButtons.size(); ++i)
    {
        const TToolButton& b = *FButtons[i];
        TBBUTTON tb{};
        tb.idCommand = CommandId(static_cast<int>(i));
        tb.fsState = TBSTATE_ENABLED;
        tb.iString = -1;
        if (b.Style() == tbsSeparator)
        {
            tb.fsStyle = BTNS_SEP;
            // For a separator the control reads iBitmap as a width in pixels, not as a picture.
            tb.iBitmap = FSeparatorWidth;
        }
        else
        {
            tb.fsStyle = BTNS_BUTTON;
            // A negative index must not go through as it is: -1 is I_IMAGECALLBACK, which makes
            // the control ask its parent for a picture.
            tb.iBitmap = b.ImageIndex() >= 0 ? b.ImageIndex() : I_IMAGENONE;
        }
        buttons.push_back(tb);
    }
    SendMessageW(wnd, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    // The buttons were all added as enabled, so a toolbar disabled before it had a window greys
    // them here.
    EnabledChanged();
}

void TToolBar::EnabledChanged()
{
    // A disabled toolbar also draws its buttons greyed, so it looks as dead as it is.
    HWND wnd = HandleIfAllocated();
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->Style() == tbsButton)
            SendMessageW(wnd, TB_ENABLEBUTTON, static_cast<WPARAM>(CommandId(static_cast<int>(i))),
                         MAKELPARAM(Enabled() ? TRUE : FALSE, 0));
}

TToolButton* TToolBar::ButtonOfCommand(int Id) const
{
    // With FirstCommandId at 100 and three buttons, id 102 gives index 2, the third button; 99
    // gives -1 and 103 gives 3, and both return null.
    const int index = Id - FirstCommandId;
    return index >= 0 && index < ButtonCount() ? FButtons[static_cast<size_t>(index)] : nullptr;
}

void TToolBar::FillTooltip(int Id, wchar_t* Text, int Capacity) const
{
    TToolButton* button = ButtonOfCommand(Id);
    if (!FShowHint || !button || !Text || Capacity <= 0)
        return;
    // Copies at most Capacity - 1 characters and ends them with a null, so a long hint is cut. The
    // early return above leaves Text untouched.
    lstrcpynW(Text, GetShortHint(button->Hint()).c_str(), Capacity);
}

LRESULT TToolBar::HandleNotify(const NMHDR* Header)
{
    if (Header->code == TBN_GETINFOTIPW)
    {
        auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(const_cast<NMHDR*>(Header));
        FillTooltip(tip->iItem, tip->pszText, tip->cchTextMax);
    }
    else if (Header->code == TTN_GETDISPINFOW)
    {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(Header));
        // FillTooltip may return without writing, so the buffer starts as an empty string.
        info->szText[0] = L'\0';
        FillTooltip(static_cast<int>(Header->idFrom), info->szText,
                    static_cast<int>(std::size(info->szText)));
        info->lpszText = info->szText;
    }
    return 0;
}

LRESULT TToolBar::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg)
    {
    case CN_COMMAND:
        // The low word holds the command id. An id without a button is still answered with 0 and
        // goes no further.
        if (TToolButton* button = ButtonOfCommand(LOWORD(WParam)))
            button->Click();
        return 0;
    case CN_NOTIFY:
        return HandleNotify(reinterpret_cast<const NMHDR*>(LParam));
    // The default handler works out the client area first, then the border is taken off each side.
    // With a border of 2, a client area of 100 by 29 becomes 96 by 25.
    case WM_NCCALCSIZE: {
        LRESULT result = DefaultHandler(Msg, WParam, LParam);
        RECT* client =
            WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(LParam)->rgrc[0] : reinterpret_cast<RECT*>(LParam);
        InflateRect(client, -FBorderWidth, -FBorderWidth);
        return result;
    }
    case WM_NCPAINT: {
        HWND wnd = HandleIfAllocated();
        RECT window;
        GetWindowRect(wnd, &window);
        // A window DC has its origin at the window's top left corner, so the screen rectangle is
        // moved to 0, 0.
        OffsetRect(&window, -window.left, -window.top);
        HDC dc = GetWindowDC(wnd);
        TBrushHandle brush(FColor);
        RECT inner = window;
        InflateRect(&inner, -FBorderWidth, -FBorderWidth);
        // Only the border ring may be painted here. With a 100 by 29 window and a border of 2, the
        // part from 2, 2 to 98, 27 is cut out of the fill; with a border of 0 nothing is painted.
        ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
        FillRect(dc, &window, brush.Handle());
        ReleaseDC(wnd, dc);
        return 0;
    }
    default:
        return TWinControl::WndProc(Msg, WParam, LParam);
    }
}

} // namespace vcl
