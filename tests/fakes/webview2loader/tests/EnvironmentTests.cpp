// The environment as the double makes it: it arrives later through the
// message loop, reads every option and holds none of the host's objects,
// and follows the script.
#include "Wv2FakeFixture.h"

#include <ostream>
#include <vector>

namespace host
{
namespace
{

using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

using wv2fakeEnvironment = Wv2FakeTest;

// Follows one request from call to delivery, checking the handler's reference count and the
// pending count on both sides of the message loop.
TEST_F(wv2fakeEnvironment, EnvironmentArrivesThroughTheMessageLoopNotDuringTheCall)
{
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    ASSERT_EQ(loader.createWithOptions(nullptr, L"C:\\profile", nullptr, &done), S_OK);
    // No message has been dispatched since the call, so a completion seen here could only have
    // come from inside it.
    EXPECT_TRUE(done.invocations.empty());
    EXPECT_EQ(fake.PendingRequests(), 1);
    // The pending request keeps one reference on the handler, which lives on this stack; the test
    // must therefore pump until delivery before it returns.
    EXPECT_EQ(done.HeldByDouble(), 1u);

    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    // Pumping on after the first completion gives a wrongly repeated one time to arrive, so the
    // count of 1 below means exactly once.
    PumpMessagesFor(50);
    ASSERT_EQ(done.invocations.size(), 1u);
    EXPECT_EQ(done.invocations[0].first, S_OK);
    ASSERT_TRUE(done.invocations[0].second);
    EXPECT_EQ(done.HeldByDouble(), 0u);
    EXPECT_EQ(fake.PendingRequests(), 0);
    EXPECT_EQ(fake.Record(), L"environment browser=(null) userdata=C:\\profile options=no\n");
    EXPECT_EQ(GetString(done.invocations[0].second.Get(), EnvironmentSlot::get_BrowserVersionString).text,
              L"120.0.2210.91");
}

TEST_F(wv2fakeEnvironment, EnvironmentReadsEveryOptionAndKeepsNoneOfTheHostsObjects)
{
    Options options;
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    ASSERT_EQ(loader.createWithOptions(L"D:\\Fixed Runtime", nullptr, &options, &done), S_OK);
    // Checked before any pumping: the line, with all four option values, must already be recorded
    // when the call returns.
    EXPECT_EQ(fake.Record(), L"environment browser=D:\\Fixed Runtime userdata=(null) options=yes "
                             L"arguments=--lang=fr language=fr-FR version=95.0.1020.30 sso=0\n");
    // Comparing whole vectors fixes the order as well as the set: a getter called twice or out of
    // turn fails too.
    EXPECT_EQ(options.gettersCalled, (std::vector<int>{3, 5, 7, 9}));
    EXPECT_EQ(options.settersCalled, 0);
    // Zero while the request is still pending: the values were read during the call, so the host
    // may drop its options right after it.
    EXPECT_EQ(options.HeldByDouble(), 0u);

    CompletionHandler plain(IID_EnvironmentCompletedHandler);
    fake.ClearRecord();
    ASSERT_EQ(loader.create(&plain), S_OK);
    EXPECT_EQ(fake.Record(), L"environment browser=(null) userdata=(null) options=no\n");
    // Both requests are still pending here and both handlers are locals, so each completion has to
    // arrive before the scope ends.
    ASSERT_TRUE(PumpMessagesUntil([&] { return done.invocations.size() + plain.invocations.size() == 2; }));
}

// `returned` is what the call itself gives, `delivered` what the handler receives later. With
// `completes` false, `delivered` and `withEnvironment` are not looked at.
struct EnvironmentCase
{
    const char* name;
    const wchar_t* script;
    HRESULT returned;
    bool completes;
    HRESULT delivered;
    bool withEnvironment;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* out)
{
    *out << c.name;
}

class wv2fakeEnvironmentOutcome : public Wv2FakeTest, public ::testing::WithParamInterface<EnvironmentCase>
{
};

TEST_P(wv2fakeEnvironmentOutcome, FollowsTheScript)
{
    const EnvironmentCase& c = GetParam();
    // Has to precede the request, because the double reads its script when the environment is
    // requested.
    fake.SetScript(c.script);
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    EXPECT_EQ(loader.createWithOptions(nullptr, nullptr, nullptr, &done), c.returned);
    // A request refused at once leaves nothing pending, so for FailNow this condition holds from
    // the start; the 50 ms after it would still expose a stray completion.
    PumpMessagesUntil([&] { return fake.PendingRequests() == 0; });
    PumpMessagesFor(50);
    ASSERT_EQ(done.invocations.size(), c.completes ? 1u : 0u);
    if (c.completes)
    {
        EXPECT_EQ(done.invocations[0].first, c.delivered);
        EXPECT_EQ(done.invocations[0].second != nullptr, c.withEnvironment);
    }
    // Holds for the refused call as well: a failure must not leave a reference on the handler
    // behind.
    EXPECT_EQ(done.HeldByDouble(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scripts, wv2fakeEnvironmentOutcome,
                         ::testing::Values(EnvironmentCase{"Ok", L"environment=ok", S_OK, true, S_OK, true},
                                           EnvironmentCase{"FailNow", L"environment=fail-now:0x80070002",
                                                           HRESULT(0x80070002), false, S_OK, false},
                                           EnvironmentCase{"FailLate", L"environment=fail-late:0x80004005",
                                                           S_OK, true, E_FAIL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A numbered item picks out one request; the others follow the rest of the script.
class wv2fakeNumberedEnvironment : public Wv2FakeTest, public ::testing::WithParamInterface<NumberedCase>
{
};

// Makes three requests in a row and compares both result lists whole, so a numbered item that
// leaks onto a neighbouring request shows up.
TEST_P(wv2fakeNumberedEnvironment, FollowsTheItemOfItsNumber)
{
    const NumberedCase& c = GetParam();
    fake.SetScript(c.script);
    std::vector<HRESULT> returned;
    std::vector<HRESULT> delivered;
    // Item numbers count from the loading of the library, so no environment may be requested
    // before this loop: pass i makes request i + 1.
    for (int i = 0; i < 3; ++i)
    {
        // A fresh handler for each pass ties `invocations[0]` to this request alone.
        CompletionHandler done(IID_EnvironmentCompletedHandler);
        returned.push_back(loader.createWithOptions(nullptr, nullptr, nullptr, &done));
        PumpMessagesUntil([&] { return fake.PendingRequests() == 0; });
        // E_PENDING marks a request whose handler was never called; no script here delivers that
        // code. In SecondFailsNow, request 2 returns 0x80070005 without completing, giving S_OK,
        // E_PENDING, S_OK.
        delivered.push_back(done.invocations.empty() ? E_PENDING : done.invocations[0].first);
        if (!done.invocations.empty())
        {
            EXPECT_EQ(done.invocations[0].second != nullptr, SUCCEEDED(done.invocations[0].first));
        }
        done.invocations.clear();
    }
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(delivered, c.delivered);
    // Refused requests are recorded too, so the count is 3 even where two of the three fail at
    // once.
    EXPECT_EQ(fake.CountRecord(L"environment "), 3);
}

// In the last case request 1 matches `environment-1=ok` and succeeds, while 2 and 3 fall back to
// the unnumbered item and return E_FAIL with no completion.
INSTANTIATE_TEST_SUITE_P(Scripts, wv2fakeNumberedEnvironment,
                         ::testing::Values(NumberedCase{"SecondFailsNow",
                                                        L"environment-2=fail-now:0x80070005",
                                                        {S_OK, HRESULT(0x80070005), S_OK},
                                                        {S_OK, E_PENDING, S_OK}},
                                           NumberedCase{"SecondFailsLate",
                                                        L"environment-2=fail-late:0x80004005",
                                                        {S_OK, S_OK, S_OK},
                                                        {S_OK, E_FAIL, S_OK}},
                                           NumberedCase{"TheNumberedOneWinsOverTheRest",
                                                        L"environment=fail-now:0x80004005;environment-1=ok",
                                                        {S_OK, E_FAIL, E_FAIL},
                                                        {S_OK, E_PENDING, E_PENDING}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(wv2fakeEnvironment, DelayHoldsCompletionsBackForThatLong)
{
    fake.SetScript(L"delay-ms=300");
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    const DWORD start = GetTickCount();
    ASSERT_EQ(loader.createWithOptions(nullptr, nullptr, nullptr, &done), S_OK);
    // Pumps for well under the 300 ms delay, so a completion posted without the timer would be
    // caught by the next check.
    PumpMessagesFor(100);
    EXPECT_TRUE(done.invocations.empty());
    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    // The bound is 50 ms below the delay because GetTickCount advances in coarse steps of some 10
    // to 16 ms. The unsigned difference stays right even if the counter wraps in between.
    EXPECT_GE(GetTickCount() - start, 250u);
}

} // namespace
} // namespace host
