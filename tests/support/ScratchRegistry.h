// A registry of the test process's own, so that no test writes, changes or
// deletes a key of the machine, and no test's result depends on what the
// machine has registered.
#pragma once
#include "OwnedHandles.h"

#include <string>

namespace testing_support
{

// Where every test process keeps its scratch registry, below the machine's
// real HKEY_CURRENT_USER: one key per process, named by ScratchKeyName.
inline constexpr wchar_t ScratchRegistryParent[] = L"Software\\Zafirel-tests";

// "<process id>-<its creation time in hex>": no two processes that exist at
// the same time share it, and a later process with a recycled id gets
// another name.
std::wstring ScratchKeyName(DWORD processId, const FILETIME& created);
FILETIME ProcessCreationTime(HANDLE process);

// Held while a process removes the scratch keys that processes which ended
// without removing their own left behind. Whoever holds it keeps every
// scratch key where it is.
inline constexpr wchar_t ScratchSweepMutexName[] = L"Local\\Zafirel-tests-scratch-sweep";

// For its lifetime, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of this process
// (RegOverridePredefKey) are two fresh, empty keys below its scratch key, so
// the tests' registrations and the program's own lookups (HKEY_LOCAL_MACHINE
// opened with KEY_WOW64_32KEY included) stay in them. The scratch key goes
// on every way out but the process's abrupt end; before making its own, it
// removes those of processes that no longer run.
//
// Wine 8 redirects both roots, the 32-bit view of HKEY_LOCAL_MACHINE too; on
// Windows the scratch key lies below HKEY_CURRENT_USER\Software, which has no
// 32-bit view of its own, so KEY_WOW64_32KEY opens below it find the same keys.
//
// One per process, made before anything reads the registry through the two
// roots: keys opened through them before stay the machine's.
class ScratchRegistry
{
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // False when it could not be made: then nothing is redirected, and Error() says why.
    bool Active() const { return FError.empty(); }
    const std::wstring& Error() const { return FError; }

private:
    bool Make();
    void Redirect();
    void Undo() noexcept;

    std::wstring FPath; // below the machine's HKEY_CURRENT_USER
    OwnedKey FUser;
    OwnedKey FMachine;
    bool FUserRedirected = false;
    bool FMachineRedirected = false;
    std::wstring FError;
};

// Whether `root`, opened as the lookups open it (`view`: 0 or KEY_WOW64_32KEY),
// is a ScratchRegistry's and not the machine's: the scratch roots carry a
// mark of their own in their Software key.
bool IsScratchRegistry(HKEY root, REGSAM view);

} // namespace testing_support
