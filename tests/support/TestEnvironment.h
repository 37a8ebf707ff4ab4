// Small pieces of the world a test sets up and takes down again.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace testing_support
{

// The folder of the running executable, without a trailing backslash.
std::wstring ExeDir();

// Sets a process environment variable for the scope; restores the old value.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(std::wstring name, const std::wstring& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::wstring FName;
    std::optional<std::wstring> FOld;
};

// A fresh folder under the temporary folder, removed with its contents.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& Path() const { return FPath; }
    std::wstring File(const std::wstring& name) const { return FPath + L"\\" + name; }

private:
    std::wstring FPath;
};

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);
std::string ReadFileBytes(const std::wstring& path);

// The registration of the WebView2 Runtime for the current user, the way its
// installer makes it; the loader looks for it before it touches any library.
void SetRuntimeRegistration(const wchar_t* version); // nullptr removes it
extern const wchar_t* const InstalledRuntimeVersion;

// Sets the runtime's registration to `version` for the scope (nullptr removes
// it); afterwards it is InstalledRuntimeVersion, whatever it was before.
class ScopedRuntimeRegistration
{
public:
    explicit ScopedRuntimeRegistration(const wchar_t* version) { SetRuntimeRegistration(version); }
    ~ScopedRuntimeRegistration() { SetRuntimeRegistration(InstalledRuntimeVersion); }
    ScopedRuntimeRegistration(const ScopedRuntimeRegistration&) = delete;
    ScopedRuntimeRegistration& operator=(const ScopedRuntimeRegistration&) = delete;
};

} // namespace testing_support
