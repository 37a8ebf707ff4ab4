// Small pieces of the Win32 platform the layer needs, each owning what it opens.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

namespace wv
{

// The folder of the running executable, ending in a backslash ("D:\Tools\",
// "X:\"), so that a file name can be appended and the text is a valid current
// directory even for a drive's root.
std::wstring ExecutableFolder();

// `Path` made absolute against the current directory; unchanged if that fails.
std::wstring FullPathName(const std::wstring& Path);

// Numbers for messages: "1024"; "0x0040" (upper-case hex, at least `Digits`
// digits). Written here because the C library's formatted output would be a
// tenth of the executable, for these two uses.
std::wstring DecimalText(unsigned long long Value);
std::wstring HexText(unsigned long Value, int Digits);

// "0x80004005 (Unspecified error)": the code in hex, and the system's text for
// it where the system has one.
std::wstring HResultText(HRESULT Code);
std::wstring LastErrorText(DWORD Error);

// Takes ownership of a string the runtime allocated with CoTaskMemAlloc.
std::wstring TakeCoTaskString(LPWSTR Text);

// Such a string kept as the runtime handed it over: one pointer, no copy.
struct TCoTaskMemFree
{
    void operator()(wchar_t* Text) const;
};
using TCoTaskString = std::unique_ptr<wchar_t, TCoTaskMemFree>;

// A loaded library, freed when the last owner lets go. Whoever keeps COM
// objects of the library also keeps one of these, declared before those
// objects, so that FreeLibrary comes strictly after their last Release.
class TLibrary
{
public:
    // Loads exactly the file at `FullPath`; its own dependencies are looked up
    // beside it. The search path is never used for the library itself.
    static std::shared_ptr<TLibrary> Load(const std::wstring& FullPath, DWORD& Error);

    explicit TLibrary(HMODULE Module) : FModule(Module) {}
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    ~TLibrary();

    HMODULE Module() const { return FModule; }
    // The entry point `Name` as a function pointer of type `Fn`, or null.
    template <class Fn>
    Fn Entry(const char* Name) const
    {
        // Through void(*)(): the one function-pointer cast the compilers accept silently.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(FModule, Name)));
    }

private:
    HMODULE FModule;
};

// Makes `Folder` the process's current directory for the lifetime of the
// object and restores the previous one afterwards, on every path.
class TCurrentDirectorySwitch
{
public:
    TCurrentDirectorySwitch(const std::wstring& Folder, bool Enabled);
    TCurrentDirectorySwitch(const TCurrentDirectorySwitch&) = delete;
    TCurrentDirectorySwitch& operator=(const TCurrentDirectorySwitch&) = delete;
    ~TCurrentDirectorySwitch();

private:
    std::wstring FSaved;
    bool FSwitched = false;
};

// An open registry key, closed on destruction.
class TRegistryKey
{
public:
    TRegistryKey(HKEY Root, const wchar_t* SubKey, REGSAM Access);
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;
    ~TRegistryKey();

    bool IsOpen() const { return FKey != nullptr; }
    // A REG_SZ value; empty if absent or of another type.
    std::wstring ReadString(const wchar_t* Name) const;

private:
    HKEY FKey = nullptr;
};

// An open file handle, closed on destruction.
class TFileHandle
{
public:
    explicit TFileHandle(HANDLE Handle) : FHandle(Handle) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle();

    bool IsValid() const { return FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

// Writes one line of the layer's diagnostics to the debug output.
void DebugLine(const std::wstring& Text);

} // namespace wv
