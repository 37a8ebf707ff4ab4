// The shared environment made again after its browser process ended: the
// request the start made, repeated through the library already loaded, with
// the loader's state as the start left it. Each case runs in a process of its
// own, so the double numbers its environments from 1.
#include "uWVComObject.h"
#include "uWVLoader.h"

#include "FakeRuntime.h"
#include "Pump.h"
#include "TestEnvironment.h"
#include "WebViewTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace webview_tests;
using testing_support::HandleText;
using testing_support::PumpMessagesUntil;
using testing_support::TempDir;

// What one listener heard, and what the loader looked like when it did.
struct Heard
{
    // The three vectors grow together when filled through Note, so index 0 of each describes the
    // same call. The waiter test's `into` helper appends to Results alone.
    std::vector<HRESULT> Results;
    std::vector<ICoreWebView2Environment*> Environments;
    std::vector<bool> RenewingInside;
};

// Called from inside a callback, so it captures the loader as the listener finds it, not as it is
// once pumping has ended. The environment pointers are stored without a reference and serve only
// for comparison.
void Note(Heard& Into, const wv::TWVLoader& Loader, HRESULT Result)
{
    Into.Results.push_back(Result);
    Into.Environments.push_back(Loader.CoreWebView2Environment());
    Into.RenewingInside.push_back(Loader.RenewingEnvironment());
}

// Two starts are tried: one whose environment comes late but well, and one that is accepted and
// then fails in its answer. RenewEnvironment must return false without making a request in either.
TEST(ARenewal, BeforeTheEnvironmentExistsOrAfterTheStartFailedAsksForNothing)
{
    for (const wchar_t* script : {L"delay-ms=300", L"environment=fail-late:0x80004005"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(script)));
        ComApartment com;
        testing_support::FakeRuntime fake;
        fake.SetScript(script);
        fake.ClearRecord();
        auto owned = std::make_unique<wv::TWVLoader>(nullptr);
        wv::TWVLoader* loader = owned.get();
        wv::SetGlobalWebView2Loader(std::move(owned));
        loader->SetShowMessageDlg(false);
        ASSERT_TRUE(loader->StartWebView2());
        // Must run before any messages are pumped, while the start's answer is still outstanding.
        EXPECT_FALSE(loader->RenewEnvironment()) << "renewed an environment still pending";
        // Either outcome ends the wait, so one predicate serves both scripts: the delayed start
        // ends in Initialized, the failing one in InitializationError.
        ASSERT_TRUE(
            PumpMessagesUntil([&] { return loader->Initialized() || loader->InitializationError(); }));
        // Entered for the fail-late script. After the delayed start the environment exists, and a
        // renewal is no longer the case under test.
        if (loader->InitializationError())
        {
            EXPECT_FALSE(loader->RenewEnvironment()) << "renewed after a failed start";
        }
        EXPECT_FALSE(loader->RenewingEnvironment());
        // The single line is the start's own request; a refused renewal that still reached the
        // library would make it 2.
        EXPECT_EQ(fake.CountRecord(L"environment "), 1) << testing::PrintToString(fake.Record());
        // Ends this pass's loader while its fake and apartment are still in scope, before the next
        // pass installs another.
        wv::uWVLoaderUnit.Finalization();
    }
}

class LoaderRenewal : public ::testing::Test
{
protected:
    // Started on a fixed-version folder, which renewals must not look for again.
    void Start(const std::wstring& script)
    {
        FFake.SetScript(script);
        auto loader = std::make_unique<wv::TWVLoader>(nullptr);
        FLoader = loader.get();
        wv::SetGlobalWebView2Loader(std::move(loader));
        FRuntimeFolder = FDir.File(L"Fixed Runtime");
        // The folder has to exist while the start runs. It is removed further down, so a renewal
        // that looked for it again would find nothing.
        ASSERT_TRUE(CreateDirectoryW(FRuntimeFolder.c_str(), nullptr));
        FProfile = FDir.File(L"CustomCache");
        FLoader->SetBrowserExecPath(FRuntimeFolder);
        FLoader->SetUserDataFolder(FProfile);
        // None of them the defaults, which a renewal must not fall back to.
        FLoader->SetAdditionalBrowserArguments(L"--disable-features=Translate");
        FLoader->SetLanguage(L"es-ES");
        FLoader->SetTargetCompatibleBrowserVersion(L"100.0.1185.36");
        FLoader->SetAllowSingleSignOnUsingOSPrimaryAccount(true);
        // Counts the start's event. ExpectStartStateKept later demands exactly 1, which shows that
        // a renewal does not pass for a second start.
        FLoader->OnEnvironmentCreated =
            std::make_shared<const std::function<void(vcl::TObject*)>>([this](vcl::TObject*) { ++FCreated; });
        FLoader->OnEnvironmentRenewed = [this](vcl::TObject* Sender, HRESULT Result) {
            EXPECT_EQ(Sender, FLoader);
            Note(FRenewed, *FLoader, Result);
        };
        ASSERT_TRUE(FLoader->StartWebView2()) << testing::PrintToString(FLoader->ErrorMessage());
        ASSERT_TRUE(PumpMessagesUntil([&] { return FLoader->Initialized(); }));
        // None may be read again: the folder has gone and the settings changed.
        ASSERT_TRUE(RemoveDirectoryW(FRuntimeFolder.c_str()));
        // From here the loader's current settings differ from those the start sent. A renewal that
        // read them again would produce a line unlike RequestLine and fail the counts.
        FLoader->SetUserDataFolder(FDir.File(L"Another profile"));
        FLoader->SetAdditionalBrowserArguments(L"");
        FLoader->SetLanguage(L"fr-FR");
        FLoader->SetTargetCompatibleBrowserVersion(wv::TargetRuntimeVersion.ToString());
        FLoader->SetAllowSingleSignOnUsingOSPrimaryAccount(false);
        // Taken before the process ends, as the pointer later results are compared with. It holds
        // no reference.
        FFirst = FLoader->CoreWebView2Environment();
        ASSERT_TRUE(FFake.FailBrowserProcess());
    }

    void TearDown() override
    {
        // The order matters: the loader goes first and drops what it holds, then pumping lets
        // outstanding requests finish, and only then can the count of live objects be expected to
        // reach zero.
        wv::uWVLoaderUnit.Finalization();
        PumpMessagesUntil([&] { return FFake.PendingRequests() == 0; });
        EXPECT_EQ(FFake.LiveObjects(), 0);
    }

    // Watches the renewing flag alone, so it says that the renewal is over, not that it succeeded.
    // With nothing pending it is satisfied straight away.
    bool WaitForAnswer()
    {
        return PumpMessagesUntil([&] { return !FLoader->RenewingEnvironment(); });
    }

    // Built from the values Start set before starting, not from the loader's present ones:
    // language=es-ES although the loader now says fr-FR, and sso=1 although the setting is now
    // false.
    std::wstring RequestLine() const
    {
        return L"environment browser=" + FRuntimeFolder + L" userdata=" + FProfile +
               L" options=yes arguments=--disable-features=Translate language=es-ES version=100.0.1185.36 "
               L"sso=1";
    }

    // The state the start left, whatever became of a renewal.
    void ExpectStartStateKept() const
    {
        EXPECT_TRUE(FLoader->Initialized());
        EXPECT_FALSE(FLoader->InitializationError());
        EXPECT_EQ(FCreated, 1) << "OnEnvironmentCreated invoked again";
    }

    // The controller request the environment answers at once, and the record's line for it.
    HRESULT AskForController(ICoreWebView2Environment* Environment, std::wstring& Line)
    {
        // The request needs a real window as parent, so the frame is given bounds and its handle
        // is taken before asking.
        FFrame = vcl::Create<TestFrame>(FRoot);
        FFrame->SetBounds(40, 40, 300, 200);
        const HWND parent = FFrame->Handle();
        auto done = wv::MakeCompletionHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                              HRESULT, ICoreWebView2Controller*>(
            [this](HRESULT, ICoreWebView2Controller* Controller) { FController = Controller; });
        // This result tells only whether the request was accepted. The controller itself arrives
        // in FController through the handler, so a caller that wants it must pump messages.
        const HRESULT result = Environment->CreateCoreWebView2Controller(parent, done.Get());
        // Callers append the environment and process numbers they expect, as in " environment=2
        // process=2", to find this very request in the record.
        Line = L"controller parent=" + HandleText(parent);
        return result;
    }

    // Members are destroyed in reverse order, so the apartment, declared first, outlasts the fake
    // and the controller pointer.
    ComApartment FCom;
    testing_support::FakeRuntime FFake;
    TempDir FDir;
    vcl::TComponent FRoot{nullptr};
    TestFrame* FFrame = nullptr;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> FController;
    wv::TWVLoader* FLoader = nullptr;
    std::wstring FRuntimeFolder;
    std::wstring FProfile;
    ICoreWebView2Environment* FFirst = nullptr;
    int FCreated = 0;
    Heard FRenewed;
};

TEST_F(LoaderRenewal, AsksAgainAsTheStartDidAndHandsTheNewEnvironmentOver)
{
    Start(L"");
    ASSERT_TRUE(FLoader->RenewEnvironment());
    EXPECT_TRUE(FLoader->RenewingEnvironment());
    EXPECT_EQ(FLoader->CoreWebView2Environment(), FFirst) << "the ended one stays until the answer";
    ExpectStartStateKept();
    EXPECT_TRUE(FRenewed.Results.empty()) << "answered from inside RenewEnvironment";
    // Must come while the first call is pending. The count of 2 below, the start's request and one
    // renewal, proves that this call sent nothing of its own.
    EXPECT_TRUE(FLoader->RenewEnvironment()) << "a second call joins the pending one";

    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(FRenewed.Results, std::vector<HRESULT>{S_OK});
    ASSERT_EQ(FRenewed.Environments.size(), 1u);
    EXPECT_NE(FRenewed.Environments[0], nullptr);
    EXPECT_NE(FRenewed.Environments[0], FFirst);
    EXPECT_EQ(FRenewed.Environments[0], FLoader->CoreWebView2Environment());
    EXPECT_EQ(FRenewed.RenewingInside, std::vector<bool>{false});
    ExpectStartStateKept();
    EXPECT_EQ(FLoader->ErrorMessage(), L"");
    EXPECT_EQ(FFake.CountRecord(L"environment "), 2) << testing::PrintToString(FFake.Record());
    // The line above counts environment requests of whatever content, this one those with the
    // start's exact values. Both being 2 means the renewal's request matched the start's.
    EXPECT_EQ(FFake.CountRecord(RequestLine()), 2) << testing::PrintToString(FFake.Record());

    // The new environment is the new browser process's, and works.
    std::wstring line;
    EXPECT_EQ(AskForController(FLoader->CoreWebView2Environment(), line), S_OK);
    // The start made environment 1 in process 1; after that process ended, the renewal made number
    // 2 of each.
    EXPECT_EQ(FFake.CountRecord(line + L" environment=2 process=2"), 1)
        << testing::PrintToString(FFake.Record());
    ASSERT_TRUE(PumpMessagesUntil([&] { return FController != nullptr; }));
    // Closed and released here so that TearDown finds no live object left over from the
    // controller.
    FController->Close();
    FController.Reset();
}

struct RenewalFault
{
    const char* Name;
    const wchar_t* Script;
    bool Pending; // what RenewEnvironment returns: the failure comes in the answer
    // Texts that must all occur in the one log entry, in whatever order.
    std::vector<std::wstring> EntryParts;
};

void PrintTo(const RenewalFault& c, std::ostream* os)
{
    *os << c.Name;
}

class LoaderRenewalFaults : public LoaderRenewal, public ::testing::WithParamInterface<RenewalFault>
{
};

// Covers both ways to fail: refused by the call itself, where RenewEnvironment returns false and
// no event follows, and failed in the answer, where it returns true and the event brings the
// error.
TEST_P(LoaderRenewalFaults, LogTheFailureAndLeaveTheEndedEnvironmentAndTheStartsState)
{
    const RenewalFault& c = GetParam();
    Start(c.Script);
    EXPECT_EQ(FLoader->RenewEnvironment(), c.Pending);
    if (c.Pending)
    {
        ASSERT_TRUE(WaitForAnswer());
    }
    EXPECT_FALSE(FLoader->RenewingEnvironment());
    ExpectStartStateKept();
    const std::vector<std::wstring> entries = LogEntries(FLoader->ErrorMessage());
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(FLoader->ErrorMessage());
    for (const std::wstring& part : c.EntryParts)
        EXPECT_TRUE(Contains(entries[0], part))
            << testing::PrintToString(entries[0]) << " lacks " << testing::PrintToString(part);
    // The entry must name the profile the request used, not "Another profile", which the loader is
    // set to by now.
    EXPECT_TRUE(Contains(entries[0], FProfile)) << testing::PrintToString(entries[0]);
    // E_FAIL is 0x80004005, the code in the script, so the listener gets the answer's own error. A
    // refusal at once leaves the list empty.
    EXPECT_EQ(FRenewed.Results, c.Pending ? std::vector<HRESULT>{E_FAIL} : std::vector<HRESULT>{});
    EXPECT_EQ(FLoader->CoreWebView2Environment(), FFirst);
    EXPECT_EQ(FFake.CountRecord(RequestLine()), 2) << testing::PrintToString(FFake.Record());

    // What a browser then asks of it is refused, as of any ended environment.
    std::wstring line;
    // 0x80010108 is RPC_E_DISCONNECTED. The refusal comes from the call itself, so there is no
    // controller to wait for or close.
    EXPECT_EQ(AskForController(FLoader->CoreWebView2Environment(), line), HRESULT(0x80010108));
    EXPECT_EQ(FFake.CountRecord(line + L" environment=1 process=1"), 1)
        << testing::PrintToString(FFake.Record());
}

// Both scripts name environment-2, the renewal's request, so the start in the fixture still
// succeeds as number 1.
INSTANTIATE_TEST_SUITE_P(Renewal, LoaderRenewalFaults,
                         ::testing::Values(RenewalFault{"RefusedAtOnce",
                                                        L"environment-2=fail-now:0x80004005",
                                                        false,
                                                        {L"refused", L"0x80004005"}},
                                           RenewalFault{"FailedInItsAnswer",
                                                        L"environment-2=fail-late:0x80004005",
                                                        true,
                                                        {L"could not create", L"0x80004005"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Browsers wait for the answer; the program hears it after them.
TEST_F(LoaderRenewal, WaitersHearTheAnswerOnceBeforeTheEventUnlessFreedFirst)
{
    Start(L"");
    // The handler keeps a bare pointer, so each Heard passed in must outlive the wait.
    auto into = [](Heard* Into) {
        return wv::TOnEnvironmentRenewedEvent(
            [Into](vcl::TObject*, HRESULT Result) { Into->Results.push_back(Result); });
    };
    auto early = std::make_unique<vcl::TComponent>(nullptr);
    Heard none;
    // The same `none` is used again below for a handler that gets replaced; it has to stay empty
    // through both.
    EXPECT_FALSE(FLoader->WaitForRenewal(early.get(), into(&none))) << "no renewal pending";
    ASSERT_TRUE(FLoader->RenewEnvironment());

    // What the first waiter's answer sees and does: it frees a waiter still to be told.
    struct Scene
    {
        wv::TWVLoader* Loader = nullptr;
        Heard First;
        std::vector<std::wstring> Order;
        // Owned by the scene so that the first waiter's handler can free it in the middle of the
        // telling.
        std::unique_ptr<vcl::TComponent> Victim = std::make_unique<vcl::TComponent>(nullptr);
    } scene;
    scene.Loader = FLoader;
    Heard twice, freed, victim;
    auto first = std::make_unique<vcl::TComponent>(nullptr);
    auto second = std::make_unique<vcl::TComponent>(nullptr);
    auto third = std::make_unique<vcl::TComponent>(nullptr);
    // Registered first and the victim last, so that the victim is still waiting when this handler
    // frees it.
    ASSERT_TRUE(FLoader->WaitForRenewal(first.get(), [s = &scene](vcl::TObject* Sender, HRESULT Result) {
        EXPECT_EQ(Sender, s->Loader);
        Note(s->First, *s->Loader, Result);
        s->Order.push_back(L"waiter");
        s->Victim.reset();
    }));
    ASSERT_TRUE(FLoader->WaitForRenewal(second.get(), into(&none)));
    // One component holds one wait: the later handler takes the place of the earlier, so `twice`
    // hears one answer and `none` nothing.
    ASSERT_TRUE(FLoader->WaitForRenewal(second.get(), into(&twice))) << "replaces its first";
    ASSERT_TRUE(FLoader->WaitForRenewal(third.get(), into(&freed)));
    ASSERT_TRUE(FLoader->WaitForRenewal(scene.Victim.get(), into(&victim)));
    // Freed before the answer comes, unlike the victim, which goes while the answer is being
    // handed round.
    third.reset();
    // Takes the place of the handler Start installed, so FRenewed stays unused in this test.
    FLoader->OnEnvironmentRenewed = [s = &scene](vcl::TObject*, HRESULT) { s->Order.push_back(L"event"); };

    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(scene.First.Results, std::vector<HRESULT>{S_OK});
    ASSERT_EQ(scene.First.Environments.size(), 1u);
    EXPECT_EQ(scene.First.Environments[0], FLoader->CoreWebView2Environment())
        << "told before the new one was in place";
    EXPECT_NE(scene.First.Environments[0], FFirst);
    EXPECT_EQ(scene.First.RenewingInside, std::vector<bool>{false});
    EXPECT_EQ(twice.Results, std::vector<HRESULT>{S_OK});
    EXPECT_TRUE(none.Results.empty());
    EXPECT_TRUE(freed.Results.empty()) << "a freed waiter was told";
    EXPECT_TRUE(victim.Results.empty()) << "a waiter freed by another's answer was told";
    EXPECT_EQ(scene.Order, (std::vector<std::wstring>{L"waiter", L"event"}));

    // A second renewal tells only those who wait for it.
    ASSERT_TRUE(FFake.FailBrowserProcess());
    ASSERT_TRUE(FLoader->RenewEnvironment());
    ASSERT_TRUE(WaitForAnswer());
    // Still 1 after the second answer: a wait is used up by the answer it hears and must be asked
    // for anew.
    EXPECT_EQ(scene.First.Results.size(), 1u);
    EXPECT_EQ(twice.Results.size(), 1u);
    // The start and two renewals, all with the start's values; the second renewal repeats them as
    // faithfully as the first.
    EXPECT_EQ(FFake.CountRecord(RequestLine()), 3);
}

TEST_F(LoaderRenewal, ALoaderFreedWhileRenewingTellsNobodyAndLeavesNothing)
{
    // The delay keeps the renewal's answer outstanding while the waiter is added and the loader is
    // freed.
    Start(L"delay-ms=200");
    ASSERT_TRUE(FLoader->RenewEnvironment());
    auto component = std::make_unique<vcl::TComponent>(nullptr);
    Heard heard;
    ASSERT_TRUE(FLoader->WaitForRenewal(
        component.get(), [&heard](vcl::TObject*, HRESULT Result) { heard.Results.push_back(Result); }));
    // FLoader points to nothing usable after this. TearDown calls Finalization again, which
    // therefore has to bear being repeated.
    wv::uWVLoaderUnit.Finalization();
    // Lets the late answer arrive with the loader already gone; without this wait the empty lists
    // below would prove nothing.
    ASSERT_TRUE(PumpMessagesUntil([&] { return FFake.PendingRequests() == 0; }));
    EXPECT_TRUE(heard.Results.empty());
    EXPECT_TRUE(FRenewed.Results.empty());
    // Freed after the loader, it must not reach back into it.
    component.reset();
}

} // namespace
