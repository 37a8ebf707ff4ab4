#include "Application.h"
#include "ControlProbes.h"
#include "Forms.h"
#include "ModalBoxWatcher.h"
#include "Pump.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstFullStopInLowerCaseAfterTheFirst)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* title;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Zafirel\\Zafirel.exe", L"Zafirel"},
        {L"C:\\APPS\\ZAFIREL.EXE", L"Zafirel"},
        {L"D:\\Tools\\deLaVelta.test.exe", L"delavelta"},
        {L"X:\\noextension", L"noextension"},
        {L"X:\\.hidden.exe", L""},
        {L"relative.exe", L"relative"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vcl::DefaultApplicationTitle(c.path), c.title) << c.path;
}

// Failures told in the plain box come one at a time, in the order they
// happened: one that happens while a box is up, in the box's own modal loop,
// waits until that box is closed, whether the program is starting (boxes at
// once) or running from its message loop.
struct FailureQueueCase
{
    const char* Name;
    bool FromTheLoop; // the main form is on the screen
};

void PrintTo(const FailureQueueCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FailureQueue : public testing::TestWithParam<FailureQueueCase>
{
protected:
    // Two more failures, from inside the first box's modal loop.
    bool FailTwiceInTheNextBox(testing_support::ProbeControl& Target)
    {
        return Target.PostCall([Ran = &FRanWithABoxUp] {
            HWND box = nullptr;
            EnumThreadWindows(GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&box));
            *Ran = box != nullptr;
            vcl::Application->ShowFailure(L"second");
            vcl::Application->ShowFailure(L"third");
        });
    }
    bool FRanWithABoxUp = false;

private:
    static BOOL CALLBACK FindBox(HWND Wnd, LPARAM Found)
    {
        if (!IsWindowVisible(Wnd) || testing_support::ClassOf(Wnd) != L"#32770")
            return TRUE;
        *reinterpret_cast<HWND*>(Found) = Wnd;
        return FALSE;
    }
};

TEST_P(FailureQueue, BoxesComeOneAtATimeInTheOrderOfTheFailures)
{
    const FailureQueueCase& c = GetParam();
    vcl::TProgramUnits units{};
    vcl::TForm* main = nullptr;
    if (c.FromTheLoop)
    {
        vcl::Application->CreateForm(main);
        vcl::Application->ShowMainForm();
    }
    // A hidden window of the thread, to post to from the box's own loop.
    testing_support::ProbeControl target(nullptr, L"TFailureQueueTarget");
    ASSERT_NE(target.Handle(), nullptr);
    testing_support::ModalBoxWatcher watcher;

    // The first box's loop finds the call waiting: while starting the box
    // comes inside ShowFailure, from the loop it comes after the call.
    if (c.FromTheLoop)
    {
        vcl::Application->ShowFailure(L"first");
        ASSERT_TRUE(FailTwiceInTheNextBox(target));
    }
    else
    {
        ASSERT_TRUE(FailTwiceInTheNextBox(target));
        vcl::Application->ShowFailure(L"first");
    }

    EXPECT_EQ(watcher.Count(), c.FromTheLoop ? 0u : 3u) << "boxes before the message loop ran";
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return watcher.Count() >= 3; }));
    EXPECT_TRUE(FRanWithABoxUp) << "the later failures did not come while the first box was up";
    EXPECT_EQ(watcher.MostUpAtOnce(), 1u) << "a box was opened inside another's modal loop";
    std::vector<std::wstring> texts;
    for (const auto& box : watcher.Boxes())
        texts.push_back(box.Text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"first", L"second", L"third"}));
}

INSTANTIATE_TEST_SUITE_P(WhileStartingAndRunning, FailureQueue,
                         testing::Values(FailureQueueCase{"Starting", false},
                                         FailureQueueCase{"FromTheLoop", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
