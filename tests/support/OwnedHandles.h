// Owners of the kernel handles and registry keys the tests' support opens,
// and the little it does with keys.
#pragma once
#include <windows.h>

#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace testing_support
{

struct KeyCloser
{
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Holds null for "none": whoever takes a handle from an API that fails with
// INVALID_HANDLE_VALUE (CreateFile) stores null instead.
struct HandleCloser
{
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The key at `path` below `root`, or null (and the error in `error`, if given).
inline OwnedKey OpenKey(HKEY root, const wchar_t* path, REGSAM access, LSTATUS* error = nullptr)
{
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(root, path, 0, access, &key);
    if (error)
        *error = status;
    return OwnedKey(status == ERROR_SUCCESS ? key : nullptr);
}

// The names of the key's subkeys.
inline std::vector<std::wstring> SubkeyNames(HKEY key)
{
    std::vector<std::wstring> names;
    wchar_t name[256]; // the longest a key name can be, and its end
    for (DWORD index = 0;; ++index)
    {
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}

// The key at `path` with everything below it.
inline void DeleteKeyTree(HKEY root, const std::wstring& path)
{
    RegDeleteTreeW(root, path.c_str());
    RegDeleteKeyW(root, path.c_str()); // where the tree call leaves the emptied key itself
}

// A named mutex, held from construction (if Held() says so, within the bound
// given) to destruction. One abandoned by a process that ended holding it
// counts as held.
class HeldMutex
{
public:
    HeldMutex(const wchar_t* name, DWORD timeoutMs) : FMutex(CreateMutexW(nullptr, FALSE, name))
    {
        if (!FMutex)
            return;
        const DWORD wait = WaitForSingleObject(FMutex.get(), timeoutMs);
        FHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~HeldMutex()
    {
        if (FHeld)
            ReleaseMutex(FMutex.get());
    }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;
    bool Held() const { return FHeld; }

private:
    OwnedHandle FMutex;
    bool FHeld = false;
};

} // namespace testing_support
