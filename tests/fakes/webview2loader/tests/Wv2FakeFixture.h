// A host in miniature around the double: an STA thread, the double loaded
// beside the test executable, and the steps every test takes to reach a view.
#pragma once
#include "FakeRuntime.h"
#include "HostSide.h"
#include "Pump.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace host
{

using testing_support::TextOf;

// Three requests in turn under a script that names one of them (environment-N,
// controller-N): what each call returned, and what each completion delivered.
struct NumberedCase
{
    const char* name;
    const wchar_t* script;
    std::vector<HRESULT> returned;
    std::vector<HRESULT> delivered; // E_PENDING: no completion
};

inline void PrintTo(const NumberedCase& c, std::ostream* out)
{
    *out << c.name;
}

class Wv2FakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Loaded());
        ASSERT_TRUE(loader.Loaded());
        fake.SetScript(L"");
        fake.ClearRecord();
    }

    // Whatever a test did, once it let go of everything nothing of the
    // double is left: no object, no reference on a host handler.
    void TearDown() override
    {
        testing_support::PumpMessagesUntil([&] { return fake.PendingRequests() == 0; }, 2000);
        EXPECT_EQ(fake.LiveObjects(), 0);
    }

public:
    // The steps to a view, for the tests and their helpers.
    ComPtr<IUnknown> MakeEnvironment(const std::wstring& script = L"")
    {
        fake.SetScript(script);
        CompletionHandler done(IID_EnvironmentCompletedHandler);
        EXPECT_EQ(loader.createWithOptions(nullptr, nullptr, nullptr, &done), S_OK);
        EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return !done.invocations.empty(); }));
        return done.invocations.empty() ? nullptr : done.invocations[0].second;
    }

    ComPtr<IUnknown> MakeController(IUnknown* environment, HWND parent)
    {
        CompletionHandler done(IID_ControllerCompletedHandler);
        EXPECT_EQ(Call(environment, EnvironmentSlot::CreateCoreWebView2Controller, parent,
                       static_cast<IUnknown*>(&done)),
                  S_OK);
        EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return !done.invocations.empty(); }));
        return done.invocations.empty() ? nullptr : done.invocations[0].second;
    }

    ComPtr<IUnknown> WebViewOf(IUnknown* controller)
    {
        ComPtr<IUnknown> webView;
        EXPECT_EQ(Call(controller, ControllerSlot::get_CoreWebView2, webView.ReleaseAndGetAddressOf()), S_OK);
        return webView;
    }

    static EventRegistrationToken Add(IUnknown* webView, int addSlot, EventHandler& handler)
    {
        EventRegistrationToken token{};
        EXPECT_EQ(Call(webView, addSlot, static_cast<IUnknown*>(&handler), &token), S_OK);
        return token;
    }

protected:
    ComApartment apartment;
    testing_support::FakeRuntime fake;
    Loader loader;
};

} // namespace host
