/*
 * Wraps two system queries whose result length is not known beforehand, growing a buffer or
 * letting the system allocate one.
 */
#include "SysUtils.h"

#include <windows.h>

namespace vcl
{

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A length equal to the buffer size means the path was cut off: 260 filled leads to a
        // retry with 520. A failure gives 0 and ends as an empty path.
        if (length < path.size())
        {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring SysErrorMessage(unsigned long Code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, Code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = length ? std::wstring(text, length) : std::wstring();
    if (text)
        LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied", which a caller can set inside its own
    // sentence.
    while (!result.empty() && (result.back() == L'\r' || result.back() == L'\n' || result.back() == L' ' ||
                               result.back() == L'.'))
        result.pop_back();
    return result;
}

} // namespace vcl
