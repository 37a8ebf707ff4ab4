/*
 * Turns chords, pointer moves and button presses into INPUT events and hands them to SendInput. A
 * chord passes from text through ParseChord to virtual keys, then through ChordEvents to presses
 * and releases. Failures come back as text, and an empty optional means success.
 * CheckInputReachesDesktop sends nothing; it compares the names of the input desktop and the
 * calling thread's own.
 */
#include "Input.h"

#include "KeyInput.h"

#include <cwctype>
#include <iterator>

namespace e2e
{

namespace
{
struct NamedKey
{
    const wchar_t* Name;
    WORD Key;
};

constexpr NamedKey NamedKeys[] = {
    {L"ctrl", VK_CONTROL},  {L"control", VK_CONTROL}, {L"shift", VK_SHIFT},   {L"alt", VK_MENU},
    {L"Escape", VK_ESCAPE}, {L"Return", VK_RETURN},   {L"Tab", VK_TAB},       {L"space", VK_SPACE},
    {L"Left", VK_LEFT},     {L"Right", VK_RIGHT},     {L"Up", VK_UP},         {L"Down", VK_DOWN},
    {L"Home", VK_HOME},     {L"End", VK_END},         {L"Delete", VK_DELETE}, {L"BackSpace", VK_BACK},
};

bool SameName(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// Accepts F1 to F24 in either case. "F12" gives 1 * 10 + 2 = 12 and so VK_F1 + 11; "F0", "F05" and
// "F25" are refused.
std::optional<WORD> FunctionKey(const std::wstring& name)
{
    if (name.size() < 2 || name.size() > 3 || std::towupper(name[0]) != L'F')
        return std::nullopt;
    int number = 0;
    for (size_t i = 1; i < name.size(); ++i)
    {
        if (!std::iswdigit(name[i]))
            return std::nullopt;
        number = number * 10 + (name[i] - L'0');
    }
    if (number < 1 || number > 24 || name[1] == L'0')
        return std::nullopt;
    return static_cast<WORD>(VK_F1 + number - 1);
}

std::optional<WORD> KeyNamed(const std::wstring& name)
{
    // The limit of 0x80 keeps out accented letters and other scripts' digits, whose character
    // codes are not virtual keys. A lone "f" ends here as the letter.
    if (name.size() == 1 && std::iswalnum(name[0]) && name[0] < 0x80)
        return static_cast<WORD>(std::towupper(name[0])); // letters and digits are their own keys
    if (const std::optional<WORD> key = FunctionKey(name))
        return key;
    for (const NamedKey& named : NamedKeys)
        if (SameName(name, named.Name))
            return named.Key;
    return std::nullopt;
}

// SendInput may take only some of the events, so anything short of the full number is an error.
// Events already taken are not undone.
std::optional<std::wstring> Send(std::vector<INPUT> events)
{
    const UINT sent = SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
    if (sent == events.size())
        return std::nullopt;
    return L"SendInput took " + std::to_wstring(sent) + L" of " + std::to_wstring(events.size()) +
           L" events (error " + std::to_wstring(GetLastError()) + L")";
}

std::wstring DesktopName(HDESK desktop)
{
    wchar_t name[256] = {};
    DWORD needed = 0;
    if (!GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name, &needed))
        return {};
    return name;
}

// The system pauses between a hand's key presses too; a chord typed at once
// reads the same, but separate chords must not merge into one.
constexpr DWORD ChordPauseMs = 40;
} // namespace

// Splits at each plus sign and fails on the first unknown name. An empty part is unknown too, so
// "ctrl+" and "ctrl++" give nothing, while "ctrl+c" gives VK_CONTROL and 'C'.
std::optional<std::vector<WORD>> ParseChord(const std::wstring& chord)
{
    std::vector<WORD> keys;
    size_t start = 0;
    for (;;)
    {
        const size_t plus = chord.find(L'+', start);
        const std::wstring name = chord.substr(start, plus == std::wstring::npos ? plus : plus - start);
        const std::optional<WORD> key = KeyNamed(name);
        if (!key)
            return std::nullopt;
        keys.push_back(*key);
        if (plus == std::wstring::npos)
            return keys;
        start = plus + 1;
    }
}

// For "ctrl+c" the events are control down, C down, C up, control up, so the modifier is held for
// the whole of the key's press.
std::vector<INPUT> ChordEvents(const std::vector<WORD>& keys)
{
    std::vector<INPUT> events;
    for (const WORD key : keys)
        events.push_back(testing_support::KeyInput(key, true));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        events.push_back(testing_support::KeyInput(*key, false));
    return events;
}

// Rounds up to undo the system's rounding down. Pixel 1 of 1920 gives (65536 + 1919) / 1920 = 35,
// and 35 * 1920 / 65536 is 1 again; rounding down would give 34, which maps to 0. The extent must
// not be zero, and the product is 64-bit because an offset of 32768 already overflows 32 bits.
LONG AbsoluteCoordinate(int pixel, int origin, int extent)
{
    const long long offset = static_cast<long long>(pixel) - origin;
    return static_cast<LONG>((offset * 65536 + extent - 1) / extent);
}

std::optional<std::wstring> MovePointer(POINT to)
{
    // The origin is negative when a monitor lies left of or above the primary one. With left at
    // -1920, x = -1920 becomes coordinate 0.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0)
        return L"the screen has no size";
    if (to.x < left || to.y < top || to.x >= left + width || to.y >= top + height)
        return L"the point lies off the screen";
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = AbsoluteCoordinate(to.x, left, width);
    input.mi.dy = AbsoluteCoordinate(to.y, top, height);
    // Without the virtual desktop flag the coordinates would span the primary monitor only, not
    // the rectangle measured above.
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return Send({input});
}

std::optional<std::wstring> PressLeftButton(bool down)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    return Send({input});
}

std::optional<std::wstring> PressChords(const std::vector<std::wstring>& chords)
{
    // Every chord is parsed before the first is sent, so a misspelt name later in the list leaves
    // no keys pressed.
    std::vector<std::vector<INPUT>> all;
    for (const std::wstring& chord : chords)
    {
        const std::optional<std::vector<WORD>> keys = ParseChord(chord);
        if (!keys)
            return L"no key named in " + chord;
        all.push_back(ChordEvents(*keys));
    }
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (i > 0)
            Sleep(ChordPauseMs);
        // A whole chord goes in one call, so other input cannot fall between its events. An error
        // stops here, with the earlier chords already sent.
        if (std::optional<std::wstring> error = Send(std::move(all[i])))
            return error;
    }
    return std::nullopt;
}

std::optional<std::wstring> CheckInputReachesDesktop()
{
    const HDESK own = GetThreadDesktop(GetCurrentThreadId());
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!input)
        return L"the input desktop cannot be opened (error " + std::to_wstring(GetLastError()) +
               L"): the screen is locked or shows another session";
    const std::wstring inputName = DesktopName(input);
    CloseDesktop(input);
    const std::wstring ownName = DesktopName(own);
    // An input desktop whose name could not be read counts as a mismatch.
    if (inputName.empty() || !SameName(inputName, ownName.c_str()))
        return L"input goes to the desktop '" + inputName + L"', the windows are on '" + ownName + L"'";
    return std::nullopt;
}

} // namespace e2e
