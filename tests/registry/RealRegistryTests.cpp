// The machine's own registrations of the runtime, watched from outside while
// the registry tests run as child processes, each in a scratch registry of its
// own as CTest runs them: afterwards the machine's keys hold exactly the bytes
// they held before, and nothing wrote to them in between. And a test process
// that ends abruptly leaves nothing that the next one trips on.
#include "ChildProcess.h"
#include "RegistrySnapshot.h"

#include "OwnedHandles.h"
#include "ScratchRegistry.h"
#include "TestEnvironment.h"
#include "uWVRuntimeInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cstdint>
#include <vector>

namespace
{

using namespace registry_tests;
using namespace testing_support;

// The program whose tests change the runtime's registrations
// (tests/webview/LoaderRuntimeTests.cpp), and the abrupt one.
constexpr wchar_t RegistryTests[] = L"webview_runtime_tests.exe";
constexpr wchar_t AbruptChild[] = L"scratch_registry_child.exe";
constexpr DWORD ChildTimeoutMs = 60000;
constexpr DWORD AbruptExitCode = 3;
// Two of these at once (two builds' suites on one Windows machine) would each
// see the other's sentinel come and go.
constexpr wchar_t WatcherMutexName[] = L"Local\\Zafirel-tests-real-registry";
constexpr wchar_t SentinelName[] = L"Zafirel-tests sentinel";

std::wstring BesideUs(const wchar_t* name)
{
    return ExeDir() + L"\\" + name;
}

// gtest's listing: a suite on a line of its own ("Suite." or "Prefix/Suite."),
// then its tests indented by two spaces, each maybe followed by a comment.
std::vector<std::wstring> ListTests(const std::wstring& exe, std::string& output)
{
    const ChildRun run = RunToEnd(Quoted(exe) + L" --gtest_list_tests", ChildTimeoutMs);
    output = run.Output;
    std::vector<std::wstring> tests;
    if (run.ExitCode != 0u)
        return tests;
    std::wstring suite;
    for (size_t start = 0, end = 0; start < run.Output.size(); start = end + 1)
    {
        end = std::min(run.Output.find('\n', start), run.Output.size());
        const std::string line = run.Output.substr(start, end - start);
        const bool indented = line.rfind("  ", 0) == 0;
        const size_t first = indented ? 2 : 0;
        const std::string name = line.substr(first, line.find_first_of(" \r", first) - first);
        if (name.empty())
            continue;
        if (!indented && name.back() == '.')
            suite.assign(name.begin(), name.end());
        else if (indented && !suite.empty())
            tests.push_back(suite + std::wstring(name.begin(), name.end()));
    }
    return tests;
}

// The first key of `path` that does not exist, or nothing if the whole path does.
std::wstring FirstMissingKey(HKEY root, const std::wstring& path)
{
    for (size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1))
    {
        const std::wstring prefix = path.substr(0, end);
        LSTATUS status = ERROR_SUCCESS;
        OpenKey(root, prefix.c_str(), KEY_READ, &status);
        if (status == ERROR_FILE_NOT_FOUND)
            return prefix;
        if (end == std::wstring::npos)
            return {};
    }
}

// A sentinel in the machine's registration of the runtime for the user, put
// there for the watch and taken away again, and the key exactly as it was
// found put back if a test changed it.
//
// The sentinel is a value of its own name beside the registration, never a
// "pv": a version of ours would be a runtime registration for every reader
// of the key while the tests run (this program started by hand, Microsoft's
// loader, the runtime's updater on Windows), and could replace a real
// runtime's for good if this process ended before putting it back. A value
// of another name means nothing to any of them, is unique to this run, and
// is gone from a key that a test removed and wrote again, whatever version it
// wrote back. Writes that leave the same bytes behind, the sentinel cannot
// show: the KeyWatch does.
class UserSentinel
{
public:
    UserSentinel()
    {
        RemoveStaleSentinel();
        FOriginal = ReadRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0);
        FCreated = FirstMissingKey(HKEY_CURRENT_USER, wv::RuntimeClientKey);
        const std::wstring text = L"placed by Zafirel's registry tests, process " +
                                  std::to_wstring(GetCurrentProcessId()) + L" at " +
                                  std::to_wstring(GetTickCount64());
        HKEY key = nullptr;
        FStatus = RegCreateKeyExW(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
        if (FStatus != ERROR_SUCCESS)
            return;
        OwnedKey owned(key);
        FStatus = RegSetValueExW(key, SentinelName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        FPlaced = ReadRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0);
    }

    ~UserSentinel()
    {
        if (!FCreated.empty())
            DeleteKeyTree(HKEY_CURRENT_USER, FCreated);
        else if (ReadRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0) == FPlaced)
            RemoveSentinel();
        else
            WriteRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0, FOriginal);
    }

    UserSentinel(const UserSentinel&) = delete;
    UserSentinel& operator=(const UserSentinel&) = delete;

    LSTATUS Status() const { return FStatus; }
    const RegistrySnapshot& Original() const { return FOriginal; }
    const RegistrySnapshot& Placed() const { return FPlaced; }

private:
    static void RemoveSentinel()
    {
        if (OwnedKey key = OpenKey(HKEY_CURRENT_USER, wv::RuntimeClientKey, KEY_SET_VALUE))
            RegDeleteValueW(key.get(), SentinelName);
    }

    // One that a watcher ending abruptly left; the watchers' mutex says no
    // other runs. A key it left with nothing else in it goes too: installers
    // never make one without a version.
    static void RemoveStaleSentinel()
    {
        RemoveSentinel();
        if (ReadRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0).Entries.size() == 1)
            RegDeleteKeyW(HKEY_CURRENT_USER, wv::RuntimeClientKey);
    }

    RegistrySnapshot FOriginal;
    RegistrySnapshot FPlaced;
    std::wstring FCreated; // the first key of the path that this made, if any
    LSTATUS FStatus = ERROR_SUCCESS;
};

// Signalled by a write to the key or below it, a key made or removed below it:
// what a comparison of bytes afterwards misses when a test wrote and then put
// back what it found. (Wine 8 ignores a write of the bytes a value already
// holds, and signals nothing for it either; nor the removal of the watched key
// itself, which the sentinel shows.) Not armed where the key does not exist:
// then a comparison shows any key made there.
class KeyWatch
{
public:
    KeyWatch(HKEY root, const wchar_t* path, REGSAM view)
        : FKey(OpenKey(root, path, KEY_NOTIFY | view)), FEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        FArmed =
            FKey && FEvent &&
            RegNotifyChangeKeyValue(FKey.get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                    FEvent.get(), TRUE) == ERROR_SUCCESS;
    }

    bool Armed() const { return FArmed; }
    bool Changed() const { return FArmed && WaitForSingleObject(FEvent.get(), 0) == WAIT_OBJECT_0; }

private:
    OwnedKey FKey;
    OwnedHandle FEvent;
    bool FArmed = false;
};

// Under Wine the machine is this build's own prefix (build/wineprefix), a
// scratch place of the project's: the sentinel may go into its keys. On
// Windows they are the user's real registration of the runtime, which no test
// writes: there the watch only reads (the bytes before and after, and the
// change notifications in between).
bool MachineIsThisBuildsPrefix()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void RunEachAlone(const std::wstring& exe, const std::vector<std::wstring>& tests)
{
    for (const std::wstring& test : tests)
    {
        SCOPED_TRACE(testing::PrintToString(test));
        const ChildRun run = RunToEnd(Quoted(exe) + L" --gtest_filter=" + test, ChildTimeoutMs);
        EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    }
}

TEST(RealRegistrations, TheRegistryTestsLeaveThemByteForByteAsTheyWereAndUnwritten)
{
    HeldMutex alone(WatcherMutexName, ChildTimeoutMs);
    ASSERT_TRUE(alone.Held());
    const std::wstring exe = BesideUs(RegistryTests);
    std::string listing;
    const std::vector<std::wstring> tests = ListTests(exe, listing);
    ASSERT_FALSE(tests.empty()) << listing;
    const RegistrySnapshot machineBefore =
        ReadRegistryTree(HKEY_LOCAL_MACHINE, wv::RuntimeClientKey, KEY_WOW64_32KEY);
    const RegistrySnapshot userBefore = ReadRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0);
    {
        std::optional<UserSentinel> sentinel;
        if (MachineIsThisBuildsPrefix())
        {
            sentinel.emplace();
            ASSERT_EQ(sentinel->Status(), ERROR_SUCCESS);
        }
        const RegistrySnapshot userWatched = sentinel ? sentinel->Placed() : userBefore;
        const KeyWatch user(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0);
        const KeyWatch machine(HKEY_LOCAL_MACHINE, wv::RuntimeClientKey, KEY_WOW64_32KEY);
        if (sentinel)
        {
            ASSERT_TRUE(user.Armed());
        }

        RunEachAlone(exe, tests);

        EXPECT_EQ(ReadRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0), userWatched);
        EXPECT_FALSE(user.Changed()) << "a registry test wrote the machine's registration for the user";
        EXPECT_EQ(ReadRegistryTree(HKEY_LOCAL_MACHINE, wv::RuntimeClientKey, KEY_WOW64_32KEY), machineBefore);
        EXPECT_FALSE(machine.Changed()) << "a registry test wrote the machine's registration for the machine";
    }
    EXPECT_EQ(ReadRegistryTree(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0), userBefore)
        << "the user's registration is not as it was found";
}

std::optional<std::wstring> StringValue(HKEY root, const std::wstring& path, const wchar_t* name)
{
    wchar_t text[64] = {};
    DWORD size = sizeof(text);
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

std::wstring HandleText(const OwnedHandle& handle)
{
    return std::to_wstring(reinterpret_cast<uintptr_t>(handle.get()));
}

TEST(ScratchRegistries, OneLeftByAProcessThatEndedAbruptlyIsGoneAfterTheNextTestProcess)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    const OwnedHandle ready(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    const OwnedHandle go(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    ASSERT_TRUE(ready && go);
    TempDir folder;
    ChildProcess child(Quoted(BesideUs(AbruptChild)) + L" " + HandleText(ready) + L" " + HandleText(go),
                       folder.File(L"child.txt"));
    ASSERT_TRUE(child.Started()) << testing::PrintToString(child.Error());
    const HANDLE madeOrEnded[] = {ready.get(), child.Process()};
    ASSERT_EQ(WaitForMultipleObjects(2, madeOrEnded, FALSE, ChildTimeoutMs), WAIT_OBJECT_0) << child.Output();
    const std::wstring leftover = std::wstring(ScratchRegistryParent) + L"\\" +
                                  ScratchKeyName(child.Id(), ProcessCreationTime(child.Process()));
    {
        // No test process starting meanwhile removes it before it is seen.
        HeldMutex noSweeping(ScratchSweepMutexName, ChildTimeoutMs);
        ASSERT_TRUE(noSweeping.Held());
        SetEvent(go.get());
        ASSERT_EQ(child.WaitForExit(ChildTimeoutMs), AbruptExitCode) << child.Output();
        // Where its HKEY_LOCAL_MACHINE was, a runtime it registered for the machine (in the 32-bit view).
        EXPECT_EQ(StringValue(HKEY_CURRENT_USER, leftover + L"\\HKEY_LOCAL_MACHINE\\" + wv::RuntimeClientKey,
                              L"pv"),
                  L"1.2.3.4");
    }

    // The lookup's cases include "no registration at all": a stale registration read would fail them.
    const ChildRun next =
        RunToEnd(Quoted(BesideUs(RegistryTests)) + L" --gtest_filter=InstalledRuntime.*", ChildTimeoutMs);
    EXPECT_EQ(next.ExitCode, 0u) << next.Output;
    EXPECT_FALSE(OpenKey(HKEY_CURRENT_USER, leftover.c_str(), KEY_READ)) << testing::PrintToString(leftover);
}

} // namespace
