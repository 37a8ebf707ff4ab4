// How the loader recognises the installed WebView2 Runtime. These cases change
// the runtime's registrations in the process's scratch registry
// (tests/support/ScratchRegistry.h), never the machine's.
#include "uWVLoader.h"
#include "uWVRuntimeInfo.h"

#include "ModalBoxWatcher.h"
#include "Pump.h"
#include "TestEnvironment.h"
#include "WebViewTestKit.h"

#include <gtest/gtest.h>

namespace
{

using namespace webview_tests;
using testing_support::ModalBoxWatcher;
using testing_support::PumpMessagesUntil;
using testing_support::RuntimeScope;
using testing_support::ScopedRuntimeRegistration;

// One row gives the version registered under each root and the registration that must win. FoundIn
// and FoundVersion are either both null or both set: the loop tests only FoundIn before it uses
// the two.
struct LookupCase
{
    const wchar_t* Machine; // the registered versions; nullptr: no registration
    const wchar_t* User;
    const wchar_t* FoundIn; // the root whose registration counts; nullptr: none does
    const wchar_t* FoundVersion;
};

// Both roots are filled from one row before FindInstalledRuntime runs, so the result shows which
// root was preferred as well as which version was read.
TEST(InstalledRuntime, TheMachinesRegistrationCountsBeforeTheUsers)
{
    const LookupCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, L"120.0.2210.91", L"HKEY_CURRENT_USER", L"120.0.2210.91"},
        {L"110.0.1587.41", nullptr, L"HKEY_LOCAL_MACHINE", L"110.0.1587.41"},
        {L"110.0.1587.41", L"120.0.2210.91", L"HKEY_LOCAL_MACHINE", L"110.0.1587.41"},
        {L"0.0.0.0", L"120.0.2210.91", L"HKEY_CURRENT_USER", L"120.0.2210.91"},
        {L"not a version", nullptr, nullptr, nullptr},
    };
    for (const LookupCase& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Machine ? c.Machine : L"(none)") + L" / " +
                                            (c.User ? c.User : L"(none)")));
        // Both live for one pass of the loop, so no row sees the registrations of the row before
        // it.
        ScopedRuntimeRegistration machine(c.Machine, RuntimeScope::Machine);
        ScopedRuntimeRegistration user(c.User, RuntimeScope::User);

        const std::optional<wv::TInstalledRuntime> found = wv::FindInstalledRuntime();

        // Comparing presence first keeps the dereferences below valid: a mismatch ends the test
        // here, and an expected absence goes on to the next row.
        ASSERT_EQ(found.has_value(), c.FoundIn != nullptr);
        if (!found)
            continue;
        // The key is compared with its root's name in front, because the part after the root is
        // the same for both.
        EXPECT_EQ(found->Key, std::wstring(c.FoundIn) + L"\\" + wv::RuntimeClientKey);
        EXPECT_EQ(found->Version.ToString(), c.FoundVersion);
    }
}

class RuntimeRegistration : public ::testing::Test
{
protected:
    // The raw pointer is taken before the move, which leaves the local unique_ptr empty. The
    // global loader owns the object from then on, so a test may use the result only until it calls
    // Finalization.
    wv::TWVLoader* MakeGlobalLoader()
    {
        auto loader = std::make_unique<wv::TWVLoader>(nullptr);
        wv::TWVLoader* result = loader.get();
        wv::SetGlobalWebView2Loader(std::move(loader));
        return result;
    }

    // Declared first, so the COM apartment is entered before the folder is made and left after the
    // folder is gone, and it spans the whole test body.
    ComApartment FCom;
    testing_support::TempDir FStartFolder;
};

// The fixture base already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RuntimeNotInstalled : public RuntimeRegistration, public ::testing::WithParamInterface<const wchar_t*>
{
};

TEST_P(RuntimeNotInstalled, FailsBeforeTheLibraryIsTouched)
{
    ScopedRuntimeRegistration registration(GetParam());
    // A folder of the test's own makes the comparison at the end meaningful: a start that left the
    // current directory changed would show up there.
    ASSERT_TRUE(SetCurrentDirectoryW(FStartFolder.Path().c_str()));
    wv::TWVLoader* loader = MakeGlobalLoader();
    // A library that would fail its own check: only the runtime's entry may show up.
    loader->SetLoaderDllPath(FixtureLibrary(L"x64"));
    // Has to exist before the start, since the box it counts is shown while StartWebView2 runs.
    ModalBoxWatcher watcher;

    EXPECT_FALSE(loader->StartWebView2());

    EXPECT_TRUE(loader->InitializationError());
    const auto entries = LogEntries(loader->ErrorMessage());
    // Exactly one entry proves that the start stopped at the runtime check. Had it gone on to the
    // library, the x64 fixture would have added an entry of its own.
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(loader->ErrorMessage());
    EXPECT_TRUE(Contains(entries[0], L"WebView2 Runtime is not installed"))
        << testing::PrintToString(entries[0]);
    ASSERT_EQ(watcher.Count(), 1u);
    EXPECT_EQ(watcher.Boxes()[0].Text, loader->ErrorMessage());
    EXPECT_EQ(GetModuleHandleW(wv::LoaderLibraryName), nullptr);
    EXPECT_EQ(CurrentDirectory(), FStartFolder.Path());
    wv::uWVLoaderUnit.Finalization();
}

// nullptr: no registration at all.
INSTANTIATE_TEST_SUITE_P(Registry, RuntimeNotInstalled,
                         ::testing::Values(nullptr, L"0.0.0.0", L"", L"not a version"));

// One registered version and whether a start with it must leave a warning in the log.
struct OldRuntimeCase
{
    const wchar_t* Version;
    bool Warned;
};

using RuntimeVersion = RuntimeRegistration;

TEST_F(RuntimeVersion, OlderThanTargetedOnlyAddsAWarning)
{
    const OldRuntimeCase cases[] = {{L"94.0.992.31", true}, {L"95.0.1020.30", false}};
    for (const OldRuntimeCase& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Version)));
        ScopedRuntimeRegistration registration(c.Version);
        // A local loader for each pass starts with an empty log, so the first row's warning can't
        // be counted in the second.
        wv::TWVLoader loader(nullptr);
        ModalBoxWatcher watcher;

        EXPECT_TRUE(loader.StartWebView2());
        // StartWebView2 only begins the work. Initialized turns true once messages are pumped,
        // which also shows that the warning didn't stop the start.
        EXPECT_TRUE(PumpMessagesUntil([&] { return loader.Initialized(); }));

        const auto entries = LogEntries(loader.ErrorMessage());
        ASSERT_EQ(entries.size(), c.Warned ? 1u : 0u) << testing::PrintToString(loader.ErrorMessage());
        if (c.Warned)
        {
            EXPECT_TRUE(Contains(entries[0], L"Warning")) << testing::PrintToString(entries[0]);
            EXPECT_TRUE(Contains(entries[0], c.Version));
            EXPECT_TRUE(Contains(entries[0], L"95.0.1020.30"));
        }
        // A warning alone stays in the log and opens no box.
        EXPECT_EQ(watcher.Count(), 0u);
    }
}

// The old version adds the first entry and the 64-bit library the second, so the log's order
// follows the order of the checks.
TEST_F(RuntimeVersion, WarningIsShownWithALaterFailureInOrder)
{
    SKIP_WITHOUT_X64_FIXTURE();
    ScopedRuntimeRegistration registration(L"94.0.992.31");
    wv::TWVLoader* loader = MakeGlobalLoader();
    loader->SetLoaderDllPath(FixtureLibrary(L"x64"));
    ModalBoxWatcher watcher;

    EXPECT_FALSE(loader->StartWebView2());

    const auto entries = LogEntries(loader->ErrorMessage());
    ASSERT_EQ(entries.size(), 2u) << testing::PrintToString(loader->ErrorMessage());
    EXPECT_TRUE(Contains(entries[0], L"Warning"));
    EXPECT_TRUE(Contains(entries[1], L"64-bit x64"));
    ASSERT_EQ(watcher.Count(), 1u);
    // The single box carries the whole log, so the earlier warning reaches the user together with
    // the failure that stopped the start.
    EXPECT_EQ(watcher.Boxes()[0].Text, loader->ErrorMessage());
    wv::uWVLoaderUnit.Finalization();
}

} // namespace
