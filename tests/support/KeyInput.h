// One key's event for SendInput, as a keyboard sends it: the tests' own input
// and the end-to-end driver's.
#pragma once
#include <windows.h>

namespace testing_support
{

// Keys outside the main block send a prefixed scan code; without the flag an
// arrow would arrive as the number pad's.
inline bool IsExtendedKey(UINT key)
{
    switch (key)
    {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
        return true;
    default:
        return false;
    }
}

// Programs that read the scan code (the system's own accelerators do) see a real key's.
inline INPUT KeyInput(UINT key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(key);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (IsExtendedKey(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

} // namespace testing_support
