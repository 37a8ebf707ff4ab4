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

// The registrations of the WebView2 Runtime, the way its installer makes them:
// for one user (HKEY_CURRENT_USER) or for the machine (HKEY_LOCAL_MACHINE, in
// the 32-bit view, where the loader looks first). They are only ever made in
// the process's ScratchRegistry: outside one, these refuse and say so. Every
// test process starts with the runtime registered for the user at
// InstalledRuntimeVersion and nothing for the machine (TestMain.cpp).
enum class RuntimeScope
{
    User,
    Machine
};
extern const wchar_t* const InstalledRuntimeVersion;

// Empty when done, else why not. nullptr removes the registration.
std::wstring SetRuntimeRegistration(RuntimeScope scope, const wchar_t* version);
// The version text registered ("pv"), if there is a registration with one.
std::optional<std::wstring> RuntimeRegistration(RuntimeScope scope);

// A registration for the scope (nullptr: none); afterwards the one there
// before, or none, again. A refusal fails the running test.
class ScopedRuntimeRegistration
{
public:
    explicit ScopedRuntimeRegistration(const wchar_t* version, RuntimeScope scope = RuntimeScope::User);
    ~ScopedRuntimeRegistration();
    ScopedRuntimeRegistration(const ScopedRuntimeRegistration&) = delete;
    ScopedRuntimeRegistration& operator=(const ScopedRuntimeRegistration&) = delete;

private:
    RuntimeScope FScope;
    std::optional<std::wstring> FBefore;
};

} // namespace testing_support
