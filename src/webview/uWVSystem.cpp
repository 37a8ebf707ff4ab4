/*
 * Wraps Win32 calls so that callers get strings and owning objects instead of raw buffers and
 * handles. The error texts build on each other: LastErrorText turns a Win32 code into an HRESULT,
 * and HResultText prints that through HexText and adds the system's message. The owning types
 * release in their destructors, so scope decides when a library, key, file handle or directory
 * switch ends.
 */
#include "uWVSystem.h"

#include "SysUtils.h"

#include <objbase.h>

#include <iterator>
#include <vector>

namespace wv
{

std::wstring ExecutableFolder()
{
    const std::wstring path = vcl::ExecutablePath();
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring FullPathName(const std::wstring& Path)
{
    DWORD needed = ::GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return Path;
    std::wstring result(needed, L'\0');
    DWORD length = ::GetFullPathNameW(Path.c_str(), needed, result.data(), nullptr);
    // The sizing call counts the terminator, a successful second call does not; a length of
    // `needed` or more means the path grew in between.
    if (length == 0 || length >= needed)
        return Path;
    result.resize(length);
    return result;
}

std::wstring DecimalText(unsigned long long Value)
{
    // The largest 64-bit value has 20 digits; they are written from the end backwards.
    wchar_t text[24];
    wchar_t* first = std::end(text);
    do
    {
        *--first = static_cast<wchar_t>(L'0' + Value % 10);
        Value /= 10;
    } while (Value != 0);
    return std::wstring(first, std::end(text));
}

std::wstring HexText(unsigned long Value, int Digits)
{
    std::wstring text;
    for (int shift = 28; shift >= 0; shift -= 4)
    {
        const unsigned digit = (Value >> shift) & 0xF;
        // Leading zeros are dropped until the last `Digits` places: 0x40 with 4 digits starts at
        // shift 12 and gives 0x0040, while 0x12345 keeps all five.
        if (digit != 0 || !text.empty() || shift < 4 * Digits)
            text += L"0123456789ABCDEF"[digit];
    }
    return L"0x" + text;
}

std::wstring HResultText(HRESULT Code)
{
    const std::wstring hex = HexText(static_cast<unsigned long>(Code), 8);
    std::wstring message = vcl::SysErrorMessage(static_cast<DWORD>(Code));
    return message.empty() ? hex : hex + L" (" + message + L")";
}

std::wstring LastErrorText(DWORD Error)
{
    return HResultText(HRESULT_FROM_WIN32(Error));
}

std::wstring TakeCoTaskString(LPWSTR Text)
{
    // Freed on every path, the copy's bad_alloc too.
    const TCoTaskString owned(Text);
    return owned ? std::wstring(owned.get()) : std::wstring();
}

void TCoTaskMemFree::operator()(wchar_t* Text) const
{
    ::CoTaskMemFree(Text);
}

std::shared_ptr<TLibrary> TLibrary::Load(const std::wstring& FullPath, DWORD& Error)
{
    // This flag needs an absolute path.
    HMODULE module = ::LoadLibraryExW(FullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    Error = module ? ERROR_SUCCESS : ::GetLastError();
    return module ? std::make_shared<TLibrary>(module) : nullptr;
}

TLibrary::~TLibrary()
{
    ::FreeLibrary(FModule);
}

TCurrentDirectorySwitch::TCurrentDirectorySwitch(const std::wstring& Folder, bool Enabled)
{
    if (!Enabled || Folder.empty())
        return;
    DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring saved(needed, L'\0');
    DWORD length = ::GetCurrentDirectoryW(needed, saved.data());
    if (length == 0 || length >= needed)
        return;
    saved.resize(length);
    if (::SetCurrentDirectoryW(Folder.c_str()))
    {
        // Saved only once the switch has worked, so the destructor never restores a directory that
        // was not left.
        FSaved = std::move(saved);
        FSwitched = true;
    }
}

TCurrentDirectorySwitch::~TCurrentDirectorySwitch()
{
    if (FSwitched)
        ::SetCurrentDirectoryW(FSaved.c_str());
}

TRegistryKey::TRegistryKey(HKEY Root, const wchar_t* SubKey, REGSAM Access)
{
    if (::RegOpenKeyExW(Root, SubKey, 0, Access, &FKey) != ERROR_SUCCESS)
        FKey = nullptr;
}

TRegistryKey::~TRegistryKey()
{
    if (FKey)
        ::RegCloseKey(FKey);
}

std::wstring TRegistryKey::ReadString(const wchar_t* Name) const
{
    if (!FKey)
        return {};
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(FKey, Name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // One zero element more than the data needs, because a registry string may be stored without
    // its terminator.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(FKey, Name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

TFileHandle::~TFileHandle()
{
    if (FHandle != INVALID_HANDLE_VALUE)
        ::CloseHandle(FHandle);
}

void DebugLine(const std::wstring& Text)
{
    ::OutputDebugStringW((Text + L"\r\n").c_str());
}

} // namespace wv
