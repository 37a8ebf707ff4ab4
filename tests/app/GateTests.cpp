// The first-window gate: exactly one first browser window, whichever of the
// frame's FormShow and the loader's completion finds the runtime ready first,
// and none at all after a failed start.
#include "ModalBoxWatcher.h"
#include "ProgramFixture.h"

namespace
{

using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

// Starts the units, the frame and the runtime in different orders and checks that each successful
// start ends with one window, on the first start page, and an enabled toolbar. StartUnits,
// CreateFrame and ShowFrame are called separately where the order matters, with pumping between
// them to let the loader finish at a chosen moment; StartProgram serves where it does not.
class Gate : public ProgramTest
{
protected:
    void ExpectOneFirstWindow()
    {
        ASSERT_TRUE(WaitForChildren(1));
        PumpMessagesUntil([&] { return Navigations().size() == 1; });
        PumpMessagesFor(300); // a second window would have come by now
        EXPECT_EQ(ChildCount(), 1);
        EXPECT_TRUE(MainForm->ToolBar2->Enabled());
        EXPECT_EQ(Navigations(), std::vector<std::wstring>{FirstStartPage}) << Runtime.Record();
    }
};

TEST_F(Gate, RuntimeReadyAfterTheFrameIsShownOpensOneWindowFromTheLoader)
{
    StartUnits();
    CreateFrame();
    // If the loader had already finished, FormShow would open the window and the loader's path
    // would go untested.
    ASSERT_FALSE(LoaderSettled()) << "the environment must still be pending when the frame shows: "
                                  << Loader().ErrorMessage();
    ShowFrame();
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_FALSE(MainForm->ToolBar2->Enabled());
    ExpectOneFirstWindow();

    // Called directly, as the loader's completion would, when the first window is already open.
    LoaderEnvironmentCreated(nullptr); // a repeated notice opens nothing
    PumpMessagesFor(200);
    EXPECT_EQ(ChildCount(), 1);
}

TEST_F(Gate, RuntimeReadyBeforeTheFrameExistsOpensOneWindowFromFormShow)
{
    StartUnits();
    ASSERT_TRUE(PumpMessagesUntil([] { return Loader().Initialized(); }));
    CreateFrame();
    // The runtime became ready before there was a toolbar to enable, so it stays disabled until
    // FormShow.
    EXPECT_FALSE(MainForm->ToolBar2->Enabled());
    ShowFrame();
    EXPECT_EQ(ChildCount(), 1) << "FormShow opens the window before the frame is on the screen";
    ExpectOneFirstWindow();
}

TEST_F(Gate, RuntimeReadyWhileTheFrameExistsUnshownOpensOneWindow)
{
    StartUnits();
    CreateFrame();
    ASSERT_TRUE(PumpMessagesUntil([] { return Loader().Initialized(); }));
    // Here the loader's completion finds the frame and enables the toolbar before the frame is
    // shown; FormShow must not add a second window to that.
    EXPECT_TRUE(MainForm->ToolBar2->Enabled());
    ShowFrame();
    ExpectOneFirstWindow();
}

TEST_F(Gate, StartFailedBeforeTheFrameShowsBothBoxesAndNoWindow)
{
    testing_support::ModalBoxWatcher boxes;
    // The failure is reported within StartUnits, so the first box comes before the frame exists.
    // The second appears only after the frame is created and shown.
    StartUnits(L"environment=fail-now:0x80070005");
    ASSERT_TRUE(Loader().InitializationError());
    ASSERT_EQ(boxes.Count(), 1u) << "the loader's own box comes during start-up";
    CreateFrame();
    ShowFrame();
    PumpMessagesFor(300);

    const auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Caption, L"Error");
    EXPECT_TRUE(seen[0].HasIcon);
    EXPECT_TRUE(seen[0].OtherWindows.empty()) << "no window of the program is on the screen yet";
    EXPECT_EQ(seen[1].Caption, vcl::Application->Title());
    EXPECT_FALSE(seen[1].HasIcon);
    // Both boxes carry the same message; they differ in caption and icon.
    EXPECT_EQ(seen[1].Text, Loader().ErrorMessage());
    EXPECT_EQ(seen[0].Text, Loader().ErrorMessage());
    EXPECT_NE(seen[1].Text.find(L"0x80070005"), std::wstring::npos) << seen[1].Text;
    EXPECT_FALSE(MainForm->ToolBar2->Enabled());
    EXPECT_EQ(ChildCount(), 0);
}

TEST_F(Gate, StartFailedLateShowsNothingAndOpensNothing)
{
    testing_support::ModalBoxWatcher boxes;
    StartProgram(L"environment=fail-late:0x80004005");
    // The failure arrives through the message loop, after StartProgram has shown the frame, and is
    // found only in the loader's state.
    ASSERT_TRUE(PumpMessagesUntil([] { return Loader().InitializationError(); }));
    PumpMessagesFor(300);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(MainForm->ToolBar2->Enabled());
    EXPECT_EQ(ChildCount(), 0);
}

TEST(ProfileFolder, IsTheExecutablesFolderWithExactlyOneSeparatorBeforeCustomCache)
{
    EXPECT_EQ(ProfileFolder(L"D:\\Tools\\app.exe"), L"D:\\Tools\\CustomCache");
    // In a drive's root the folder already ends in a backslash, so adding another would give
    // X:\\CustomCache with two.
    EXPECT_EQ(ProfileFolder(L"X:\\app.exe"), L"X:\\CustomCache");
    EXPECT_EQ(ProfileFolder(L"\\\\server\\share\\dir\\app.exe"), L"\\\\server\\share\\dir\\CustomCache");
}

TEST_F(Gate, TheRuntimeIsGivenTheProfileFolderBesideTheExecutable)
{
    StartProgram();
    ASSERT_TRUE(WaitForChildren(1));
    // The space at the end closes the value in the record, so a longer folder name that merely
    // begins with CustomCache does not match.
    const std::wstring expected = L"userdata=" + testing_support::ExeDir() + L"\\CustomCache ";
    EXPECT_NE(Runtime.Record().find(expected), std::wstring::npos) << Runtime.Record();
    EXPECT_EQ(Loader().UserDataFolder(), testing_support::ExeDir() + L"\\CustomCache");
}

} // namespace
