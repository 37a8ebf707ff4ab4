/*
 * Describes the target's user interface as JSON and works out the screen points and message
 * parameters needed to operate it. WriteState goes from the frame to its MDI client, children and
 * toolbar, then to tooltips and message boxes, each part looking its windows up afresh through
 * Target. The readers that return plain data, such as ReadToolbarButtons and MessageBoxes, also
 * feed the JSON writers. Questions sent to the target's windows directly from here carry a
 * one-second timeout, so a hung program slows the driver but does not stop it. The writers add to
 * an object the caller has already opened.
 */
#include "Views.h"

#include <commctrl.h>

namespace e2e
{

namespace
{
POINT Centre(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

RECT ScreenRect(HWND wnd)
{
    RECT rect{};
    GetWindowRect(wnd, &rect);
    return rect;
}

// A window's rectangle in the client coordinates of another window.
RECT RectIn(HWND wnd, HWND reference)
{
    RECT rect = ScreenRect(wnd);
    // A null source window means screen coordinates, and the rectangle is converted as its two
    // corner points.
    MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT ClientOnScreen(HWND wnd)
{
    RECT rect{};
    GetClientRect(wnd, &rect);
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Asks the window itself which part of it lies under a screen point. The starting value HTNOWHERE
// stands for no answer, which the caption search treats as neither caption nor close box.
LRESULT HitTest(HWND wnd, POINT screen)
{
    DWORD_PTR hit = HTNOWHERE;
    // MAKELPARAM keeps the low 16 bits of each coordinate, so x = -5 on a monitor left of the
    // primary one travels as 0xFFFB.
    SendMessageTimeoutW(wnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y), SMTO_ABORTIFHUNG, 1000, &hit);
    return static_cast<LRESULT>(hit);
}

// Adds the fields shared by frame, MDI client, children and toolbar to the object that is open at
// the moment.
void WriteWindowBasics(JsonWriter& json, HWND wnd)
{
    json.Handle("hwnd", wnd)
        .Field("caption", TextOf(wnd))
        .Field("visible", IsWindowVisible(wnd) != FALSE)
        .Field("enabled", IsWindowEnabled(wnd) != FALSE)
        .Field("iconic", IsIconic(wnd) != FALSE)
        .Field("zoomed", IsZoomed(wnd) != FALSE)
        .Rect("screen", ScreenRect(wnd))
        .Rect("client_screen", ClientOnScreen(wnd));
}

void WriteChildren(JsonWriter& json, HWND mdiClient)
{
    json.BeginArray("children");
    // Top of the z-order first: the active window leads.
    for (HWND child = GetWindow(mdiClient, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        json.BeginObject();
        WriteWindowBasics(json, child);
        // The host is the child's topmost child window. It is tested before the search below,
        // because FindWindowExW with a null parent would search the desktop's windows instead.
        HWND host = GetWindow(child, GW_CHILD);
        // The web view's own window, which the double makes inside the host.
        HWND view = host ? FindWindowExW(host, nullptr, L"WV2FakeView", nullptr) : nullptr;
        json.Rect("in_client", RectIn(child, mdiClient)).Handle("host", host).Handle("view", view);
        if (view)
            json.Field("view_text", TextOf(view)).Rect("view_screen", ScreenRect(view));
        json.EndObject();
    }
    json.EndArray();
}

void WriteToolbar(JsonWriter& json, const Target& target, HWND toolbar)
{
    json.BeginObject("toolbar");
    WriteWindowBasics(json, toolbar);
    json.BeginArray("buttons");
    // Buttons that could not be read are missing from the array, so `index` and not the array
    // position tells the place in the toolbar.
    for (const ToolbarButton& button : ReadToolbarButtons(target, toolbar))
        json.BeginObject()
            .Field("index", static_cast<long long>(button.Index))
            .Field("command", static_cast<long long>(button.Command))
            .Field("separator", button.Separator)
            .Field("enabled", button.Enabled)
            .Field("image", static_cast<long long>(button.Image))
            .Rect("screen", button.Screen)
            .Point("click", Centre(button.Screen))
            .EndObject();
    json.EndArray().EndObject();
}

// Writes "frame", "mdiclient", "children" and "toolbar" side by side, not nested. Without a frame
// none of them appears, so a reader must expect the keys to be absent.
void WriteFrame(JsonWriter& json, const Target& target)
{
    HWND frame = target.Frame();
    if (!frame)
        return;
    json.BeginObject("frame");
    WriteWindowBasics(json, frame);
    // Where the program's keyboard focus is, and its active window, as its UI thread has them.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    // GetFocus would only answer for the driver's own thread; this call asks about the thread that
    // owns the frame, and needs cbSize set beforehand.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &gui))
        json.Handle("focus", gui.hwndFocus).Handle("active", gui.hwndActive);
    json.Field("foreground", GetForegroundWindow() == frame);
    json.EndObject();
    if (HWND mdiClient = ChildOfClass(frame, L"MDIClient"))
    {
        json.BeginObject("mdiclient");
        WriteWindowBasics(json, mdiClient);
        DWORD_PTR active = 0;
        // The active child comes back as the message result; it stays null when no child is
        // active.
        SendMessageTimeoutW(mdiClient, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active);
        json.Handle("active_child", reinterpret_cast<HWND>(active));
        json.EndObject();
        WriteChildren(json, mdiClient);
    }
    if (HWND toolbar = FindToolbar(frame))
        WriteToolbar(json, target, toolbar);
}

void WriteTooltips(JsonWriter& json, const Target& target)
{
    json.BeginArray("tooltips");
    // A tooltip window usually exists hidden until it is needed, so only visible ones count as
    // shown.
    for (HWND tip : target.TopLevel(TOOLTIPS_CLASSW))
        if (IsWindowVisible(tip))
            json.BeginObject()
                .Handle("hwnd", tip)
                .Field("text", AskedTextOf(tip))
                .Rect("screen", ScreenRect(tip))
                .EndObject();
    json.EndArray();
}

// What one enumeration of a box's controls gathers; a fresh one is used for each box.
struct BoxControls
{
    std::vector<std::wstring> Buttons;
    bool Icon = false;
};

BOOL CALLBACK ReadBoxControl(HWND control, LPARAM param)
{
    auto& controls = *reinterpret_cast<BoxControls*>(param);
    // Returning TRUE skips this control and lets the enumeration go on; FALSE would end it.
    if (!IsWindowVisible(control))
        return TRUE;
    const std::wstring cls = ClassOf(control);
    if (_wcsicmp(cls.c_str(), L"Button") == 0)
        controls.Buttons.push_back(TextOf(control));
    // The static type is a number in the low bits of the style, not a set of flags, so it is
    // masked out and compared whole.
    if (_wcsicmp(cls.c_str(), L"Static") == 0 &&
        (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
    {
        // A box keeps its icon control even when it shows no icon.
        DWORD_PTR icon = 0;
        SendMessageTimeoutW(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 1000, &icon);
        // An icon found earlier is kept when a later icon control turns out empty.
        controls.Icon = controls.Icon || icon != 0;
    }
    return TRUE;
}

void WriteBoxes(JsonWriter& json, const Target& target)
{
    json.BeginArray("boxes");
    for (HWND box : MessageBoxes(target))
    {
        BoxControls controls;
        EnumChildWindows(box, &ReadBoxControl, reinterpret_cast<LPARAM>(&controls));
        json.BeginObject()
            .Handle("hwnd", box)
            .Field("caption", TextOf(box))
            .Field("text", MessageBoxText(box));
        json.Field("icon", controls.Icon).Rect("screen", ScreenRect(box));
        json.BeginArray("buttons");
        // Array elements carry no name, hence the empty key.
        for (const std::wstring& text : controls.Buttons)
            json.Field({}, text);
        json.EndArray();
        // The "ok" point is written only when the box has a control with the id IDOK.
        if (HWND ok = GetDlgItem(box, IDOK))
            json.Point("ok", Centre(ScreenRect(ok)));
        json.EndObject();
    }
    json.EndArray();
}
} // namespace

HWND FindToolbar(HWND frame)
{
    return ChildOfClass(frame, TOOLBARCLASSNAMEW);
}

// Asks the toolbar for each button's data and rectangle. These messages carry a pointer that the
// system does not translate between processes, so the answers go into memory inside the target and
// are copied back with Read. An empty result means no buttons, no buffer or no answer to the
// count.
std::vector<ToolbarButton> ReadToolbarButtons(const Target& target, HWND toolbar)
{
    std::vector<ToolbarButton> buttons;
    // Both answers are written to the start of the block in turn, so each must be read before the
    // next message is sent.
    RemoteBuffer remote(target.Process(), sizeof(TBBUTTON) + sizeof(RECT));
    if (!remote.Valid())
        return buttons;
    DWORD_PTR count = 0;
    SendMessageTimeoutW(toolbar, TB_BUTTONCOUNT, 0, 0, SMTO_ABORTIFHUNG, 1000, &count);
    for (int i = 0; i < static_cast<int>(count); ++i)
    {
        DWORD_PTR ok = 0;
        TBBUTTON raw{};
        RECT rect{};
        SendMessageTimeoutW(toolbar, TB_GETBUTTON, i, remote.Address(), SMTO_ABORTIFHUNG, 1000, &ok);
        // The bytes are taken over as they are, so the target must lay out TBBUTTON the same way
        // as the driver, which means the same bitness.
        if (!ok || !remote.Read(&raw, sizeof raw))
            continue;
        SendMessageTimeoutW(toolbar, TB_GETITEMRECT, i, remote.Address(), SMTO_ABORTIFHUNG, 1000, &ok);
        // The toolbar gives no rectangle for a hidden button, so hidden ones drop out here.
        if (!ok || !remote.Read(&rect, sizeof rect))
            continue;
        // The rectangle arrives in toolbar client coordinates, while Screen holds screen
        // coordinates.
        MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        // For a separator iBitmap is its width in pixels, not an image index.
        buttons.push_back({i, raw.idCommand, (raw.fsStyle & BTNS_SEP) != 0,
                           (raw.fsState & TBSTATE_ENABLED) != 0, raw.iBitmap, rect});
    }
    return buttons;
}

// Builds the receiver and parameters of the WM_COMMAND a toolbar sends its parent: the command id
// in the low word, the notification code in the high word. BN_CLICKED is 0, so command 32771 gives
// 0x8003.
ButtonClick ClickOf(HWND toolbar, const ToolbarButton& button)
{
    return {GetParent(toolbar), MAKEWPARAM(button.Command, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar)};
}

// Lists the MDI children in z-order, topmost first, so positions change whenever another child is
// activated. No frame or no MDI client gives an empty list.
std::vector<HWND> BrowserWindows(const Target& target)
{
    std::vector<HWND> windows;
    HWND frame = target.Frame();
    HWND client = frame ? ChildOfClass(frame, L"MDIClient") : nullptr;
    for (HWND child = client ? GetWindow(client, GW_CHILD) : nullptr; child;
         child = GetWindow(child, GW_HWNDNEXT))
        windows.push_back(child);
    return windows;
}

std::vector<HWND> MessageBoxes(const Target& target)
{
    std::vector<HWND> boxes;
    // "#32770" is the system's class for dialogs in general, so any visible top-level dialog of
    // that class is listed, not only message boxes.
    for (HWND box : target.TopLevel(L"#32770"))
        if (IsWindowVisible(box))
            boxes.push_back(box);
    return boxes;
}

std::wstring MessageBoxText(HWND box)
{
    return TextOf(GetDlgItem(box, 0xFFFF)); // the static control MessageBox puts its text in
}

// Finds where to press to drag the window and to close it by probing with WM_NCHITTEST, so the
// result follows the window's own answers rather than system metrics. Empty when the middle column
// meets no caption or the row has no close box right of the middle.
std::optional<CaptionPoints> FindCaptionPoints(HWND wnd)
{
    const RECT rect = ScreenRect(wnd);
    const LONG middle = (rect.left + rect.right) / 2;
    // The caption bar: the first rows from the top edge that answer HTCAPTION.
    LONG top = rect.top;
    while (top < rect.bottom && HitTest(wnd, {middle, top}) != HTCAPTION)
        ++top;
    LONG bottom = top;
    // `bottom` stops one row below the caption: for caption rows 108 to 130, top is 108, bottom
    // 131 and the row used (108 + 131) / 2 = 119.
    while (bottom < rect.bottom && HitTest(wnd, {middle, bottom}) == HTCAPTION)
        ++bottom;
    if (top == rect.bottom)
        return std::nullopt;
    const LONG row = (top + bottom) / 2;
    // The close box: the first column from the right edge on that row that answers HTCLOSE.
    LONG right = rect.right - 1;
    while (right > middle && HitTest(wnd, {right, row}) != HTCLOSE)
        --right;
    LONG left = right;
    // `left` stops one column before the close box, which the + 1 below makes up for: for columns
    // 761 to 790, left is 760 and the centre (760 + 790 + 1) / 2 = 775.
    while (left > middle && HitTest(wnd, {left, row}) == HTCLOSE)
        --left;
    if (right == middle)
        return std::nullopt;
    return CaptionPoints{{middle, row}, {(left + right + 1) / 2, row}};
}

// Writes the "children" array alone, for callers that don't need the whole state; nothing is
// written without an MDI client.
void WriteChildren(JsonWriter& json, const Target& target)
{
    HWND frame = target.Frame();
    HWND mdiClient = frame ? ChildOfClass(frame, L"MDIClient") : nullptr;
    if (mdiClient)
        WriteChildren(json, mdiClient);
}

void WriteState(JsonWriter& json, const Target& target)
{
    // Once the target has ended its windows are gone: the frame parts are absent, and "tooltips"
    // and "boxes" are empty arrays.
    json.Field("running", target.Running());
    WriteFrame(json, target);
    WriteTooltips(json, target);
    WriteBoxes(json, target);
}

// Values pass through unchanged, so a count left at its default shows as -1, or as 0 for windows.
void WriteCounts(JsonWriter& json, const ResourceCounts& counts)
{
    json.Field("windows", static_cast<long long>(counts.Windows))
        .Field("user", static_cast<long long>(counts.UserObjects))
        .Field("gdi", static_cast<long long>(counts.GdiObjects))
        .Field("handles", static_cast<long long>(counts.KernelHandles))
        .Field("private_bytes", counts.PrivateBytes);
}

} // namespace e2e
