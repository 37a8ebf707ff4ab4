// How the loader recognises the installed WebView2 Runtime. These cases change
// the user's registration of the runtime, so they run one at a time and put it
// back afterwards.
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
using testing_support::ScopedRuntimeRegistration;

bool MachineWideRuntimeRegistered()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wv::RuntimeClientKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class RuntimeRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (MachineWideRuntimeRegistered())
            GTEST_SKIP() << "a machine-wide runtime registration would hide the user's";
    }

    wv::TWVLoader* MakeGlobalLoader()
    {
        auto loader = std::make_unique<wv::TWVLoader>(nullptr);
        wv::TWVLoader* result = loader.get();
        wv::SetGlobalWebView2Loader(std::move(loader));
        return result;
    }

    ComApartment FCom;
    testing_support::TempDir FStartFolder;
};

class RuntimeNotInstalled : public RuntimeRegistration, public ::testing::WithParamInterface<const wchar_t*>
{
};

TEST_P(RuntimeNotInstalled, FailsBeforeTheLibraryIsTouched)
{
    ScopedRuntimeRegistration registration(GetParam());
    ASSERT_TRUE(SetCurrentDirectoryW(FStartFolder.Path().c_str()));
    wv::TWVLoader* loader = MakeGlobalLoader();
    // A library that would fail its own check: only the runtime's entry may show up.
    loader->SetLoaderDllPath(FixtureLibrary(L"x64"));
    ModalBoxWatcher watcher;

    EXPECT_FALSE(loader->StartWebView2());

    EXPECT_TRUE(loader->InitializationError());
    const auto entries = LogEntries(loader->ErrorMessage());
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
        wv::TWVLoader loader(nullptr);
        ModalBoxWatcher watcher;

        EXPECT_TRUE(loader.StartWebView2());
        EXPECT_TRUE(PumpMessagesUntil([&] { return loader.Initialized(); }));

        const auto entries = LogEntries(loader.ErrorMessage());
        ASSERT_EQ(entries.size(), c.Warned ? 1u : 0u) << testing::PrintToString(loader.ErrorMessage());
        if (c.Warned)
        {
            EXPECT_TRUE(Contains(entries[0], L"Warning")) << testing::PrintToString(entries[0]);
            EXPECT_TRUE(Contains(entries[0], c.Version));
            EXPECT_TRUE(Contains(entries[0], L"95.0.1020.30"));
        }
        EXPECT_EQ(watcher.Count(), 0u);
    }
}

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
    EXPECT_EQ(watcher.Boxes()[0].Text, loader->ErrorMessage());
    wv::uWVLoaderUnit.Finalization();
}

} // namespace
