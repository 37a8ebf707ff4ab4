/*
 * Runs a copy of the executable as a separate process and judges it from outside, by its windows,
 * captions, message boxes, exit code and profile folder. RunSmokeCheck opens the report and hands
 * over to SmokeRun, whose Execute walks a table of steps; each leaves behind what later ones need:
 * the copied path, the process, the frame, the browser windows. The waiting steps poll through
 * WaitFor, which also watches for message boxes and for the end of the process. Once a process was
 * started, closing it and the final checks run even if a step failed.
 */
#include "SmokeCheck.h"

#include "Json.h"
#include "Report.h"
#include "Screenshot.h"
#include "Target.h"
#include "Views.h"
#include "uWVLibraryFile.h"
#include "uWVLoader.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace smoke
{

namespace fs = std::filesystem;

namespace
{
constexpr wchar_t FrameCaption[] = L"Zafirel de La Velta";
// What a browser window is called until its page gives it a title.
constexpr wchar_t ChildCaption[] = L"Velta de Zafirel";
constexpr int NewButtonIndex = 0; // the toolbar's first button
constexpr DWORD PollMs = 50;
constexpr DWORD SettleMs = 3000; // what a screenshot waits at most for the screen to settle
// What the test double is told, besides what the caller's WV2FAKE_SCRIPT says:
// Microsoft's loader reads no such variable.
constexpr wchar_t DoubleScriptVariable[] = L"WV2FAKE_SCRIPT";

// Measures one wait, beginning at construction, so each step makes its own just before it starts
// polling.
class Clock
{
public:
    Clock() : FStart(GetTickCount64()) {}
    bool Over(DWORD ms) const { return GetTickCount64() - FStart > ms; }
    std::wstring Elapsed() const
    {
        const ULONGLONG tenths = (GetTickCount64() - FStart) / 100;
        return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" s";
    }

private:
    ULONGLONG FStart;
};

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring Hex(DWORD value)
{
    wchar_t text[16];
    static const wchar_t digits[] = L"0123456789ABCDEF";
    // Takes the digits from the highest four bits down: i = 0 shifts by 28, i = 7 by 0. Leading
    // zeros stay, so 1 becomes 0x00000001.
    for (int i = 0; i < 8; ++i)
        text[i] = digits[(value >> (28 - 4 * i)) & 0xF];
    text[8] = L'\0';
    return L"0x" + std::wstring(text);
}

std::wstring ErrorText(const std::error_code& error)
{
    const std::string message = error.message();
    return std::wstring(message.begin(), message.end()); // the system's messages are ASCII here
}

// Line breaks as spaces, none at the end: every report line is one line.
std::wstring OneLine(std::wstring text)
{
    // Each character is replaced on its own, so a CR LF pair inside the text leaves two spaces;
    // the loop below removes those at the end.
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    return text;
}

// Ignores case, as Windows does in file names, but compares nothing more than the text: two
// spellings of one folder, say relative and absolute, count as different.
bool SameText(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// A page's title has replaced the window's first caption.
bool ShowsPage(HWND window)
{
    const std::wstring caption = e2e::TextOf(window);
    return !caption.empty() && caption != ChildCaption;
}

std::wstring TextOfEnvironment(const wchar_t* name)
{
    // Without a buffer the call returns the size with the terminating null, or 0 when the variable
    // is not set. The second call returns the length without the null, so the resize cuts it off.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring text(size, L'\0');
    text.resize(GetEnvironmentVariableW(name, text.data(), size));
    return text;
}

// The test double's record (record=PATH in its script) says which user data
// folder the program asked for: "environment browser=... userdata=FOLDER options=...".
std::optional<std::wstring> RecordedUserDataFolder(const fs::path& record)
{
    // A record that cannot be opened makes the first getline fail, so a missing file and a file
    // without a usable line both give nullopt. The first usable line wins.
    std::ifstream in(record, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("environment ", 0) != 0)
            continue;
        // Searched from the left for the folder's start and from the right for its end, so a
        // folder with spaces stays whole. In "environment browser=x userdata=C:\w options=" start
        // is 21 and end 35; skipping the 10 characters of " userdata=" leaves the 4 of C:\w.
        const size_t start = line.find(" userdata=");
        const size_t end = line.rfind(" options=");
        if (start == std::string::npos || end == std::string::npos || end < start)
            continue;
        return e2e::Wide(std::string_view(line).substr(start + 10, end - start - 10)); // the record is UTF-8
    }
    return std::nullopt;
}

// Counts direct entries only. An error ends the loop with the count so far, so a folder that
// cannot be opened gives 0.
size_t EntriesIn(const fs::path& folder)
{
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

// One run from copy to exit. The steps fill the members in order and later ones rely on them;
// above all, FTarget must be set before WaitFor, NewBox or PressOkOnBoxes is called, since they
// use it unchecked. The options and the report are held by reference and must outlive the run.
class SmokeRun
{
public:
    SmokeRun(const Options& options, Report& report) : FOptions(options), FReport(report) {}
    int Execute();

private:
    bool CheckLoaderFile();
    bool Prepare();
    bool Start();
    bool WaitForFrame();
    bool WaitForFirstWindow();
    bool WaitForPage(const wchar_t* check, HWND window, const wchar_t* shot);
    bool OpenSecondWindow();
    bool WaitForSecondWindow();
    void CloseFrame();
    void CheckNoBox();
    void CheckProfile();

    // Polls `probe` until it gives a value, the time is up, the program ends,
    // or a message box of the program comes up; `why` says which of the last three.
    template <typename Probe>
    auto WaitFor(Probe probe, std::wstring& why) -> decltype(probe());
    // A message box of the program on the screen now; noted, photographed and kept for the report.
    std::optional<std::wstring> NewBox();
    void PressOkOnBoxes();
    void Shot(const std::wstring& name);
    // Screenshots of an earlier run would pass for this run's.
    void RemoveOldShots();
    bool Fail(const wchar_t* check, const std::wstring& detail, const std::wstring& shot);

    const Options& FOptions;
    Report& FReport;
    fs::path FCopy;
    fs::path FRecord;
    // Empty until Start has created the process; Execute reads this to decide whether there is a
    // program to close.
    std::optional<e2e::Target> FTarget;
    HWND FFrame = nullptr;
    // Also what WaitForSecondWindow uses to tell the new window from the old one.
    HWND FFirst = nullptr;
    HWND FSecond = nullptr;
    // Handles already reported: a box that stays up is found again by each poll, but must be noted
    // and photographed once only.
    std::vector<HWND> FBoxesSeen;
    // Gathered over the whole run, closing included, and judged at the end by CheckNoBox.
    std::vector<std::wstring> FBoxTexts;
    int FShots = 0;
};

// Anything that converts to true ends the wait and is returned; null or false means poll again. On
// giving up the result is a null or false of the same type and the reason is in `why`, which stays
// untouched on success.
template <typename Probe>
auto SmokeRun::WaitFor(Probe probe, std::wstring& why) -> decltype(probe())
{
    const Clock clock;
    for (;;)
    {
        // Tried before the other tests, so a condition that already holds wins over a box or an
        // ended process, and the probe runs at least once whatever the timeout.
        if (auto value = probe())
            return value;
        // Only a box not seen before ends the wait. One that an earlier wait has reported does not
        // stop a later one.
        if (std::optional<std::wstring> box = NewBox())
        {
            why = L"a message box came up: " + Quoted(*box);
            return {};
        }
        if (!FTarget->Running())
        {
            why = L"the program ended, exit code " + Hex(FTarget->ExitCode());
            return {};
        }
        if (clock.Over(FOptions.StepTimeoutMs))
        {
            why = L"not within " + clock.Elapsed();
            return {};
        }
        Sleep(PollMs);
    }
}

// Reports one box a call, the first not yet seen; if two come up together, the second is left to
// the next call.
std::optional<std::wstring> SmokeRun::NewBox()
{
    for (HWND box : e2e::MessageBoxes(*FTarget))
    {
        if (std::find(FBoxesSeen.begin(), FBoxesSeen.end(), box) != FBoxesSeen.end())
            continue;
        FBoxesSeen.push_back(box);
        const std::wstring message = OneLine(e2e::MessageBoxText(box));
        const std::wstring text = Quoted(e2e::TextOf(box)) + L" saying " + Quoted(message);
        FBoxTexts.push_back(text);
        FReport.Note(L"message box " + text);
        Shot(L"message-box");
        // The message alone, for the reason in WaitFor; the text kept for CheckNoBox has the box's
        // caption as well.
        return message;
    }
    return std::nullopt;
}

void SmokeRun::PressOkOnBoxes()
{
    // Posted, not sent, so a box that is slow to answer cannot hold up the polling loop in
    // CloseFrame.
    for (HWND box : e2e::MessageBoxes(*FTarget))
        if (HWND ok = GetDlgItem(box, IDOK))
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

void SmokeRun::Shot(const std::wstring& name)
{
    wchar_t number[8];
    // Two digits, so the files sort in the order they were taken: the eighth shot, with FShots at
    // 7, is "07". After 99 the numbers begin again at 00.
    number[0] = static_cast<wchar_t>(L'0' + (FShots / 10) % 10);
    number[1] = static_cast<wchar_t>(L'0' + FShots % 10);
    number[2] = L'\0';
    // Counted before the outcome is known, so a failed screenshot leaves a gap in the numbers. It
    // is noted in the report but fails no check.
    ++FShots;
    const fs::path file = FOptions.Out / (std::wstring(number) + L"-" + name + L".bmp");
    const e2e::ShotResult result = e2e::SaveScreen(file, SettleMs);
    if (!result.Error.empty())
        FReport.Note(L"no screenshot " + file.filename().wstring() + L": " + result.Error);
    else
        FReport.Note(L"screenshot " + file.wstring() + (result.OneColour ? L" (of one colour only)" : L"") +
                     (result.StillChanging ? L" (the screen was still changing)" : L""));
}

void SmokeRun::RemoveOldShots()
{
    std::error_code error;
    // Collected first and deleted after the loop, so the folder does not change while it is being
    // iterated.
    std::vector<fs::path> old;
    for (fs::directory_iterator it(FOptions.Out, error), end; !error && it != end; it.increment(error))
    {
        // Matches the names Shot makes, such as 03-first-window.bmp: two digits, a dash and the
        // extension. Other files in the folder stay. The size test comes before the indexing,
        // which needs three characters.
        const std::wstring name = it->path().filename().wstring();
        if (it->path().extension() == L".bmp" && name.size() > 3 && iswdigit(name[0]) && iswdigit(name[1]) &&
            name[2] == L'-')
            old.push_back(it->path());
    }
    for (const fs::path& file : old)
        fs::remove(file, error);
}

// Returns false whatever happens, so a step can report, photograph and end in one return
// statement. The steps before the program runs call FReport.Fail directly instead and take no
// picture.
bool SmokeRun::Fail(const wchar_t* check, const std::wstring& detail, const std::wstring& shot)
{
    FReport.Fail(check, detail);
    Shot(L"failed-" + shot);
    return false;
}

// An empty answer from LoaderLibraryFileProblem means that the file will do; any other text is the
// reason reported.
bool SmokeRun::CheckLoaderFile()
{
    // The program's own test of the file, so a wrong download is named here
    // rather than only in the program's message box.
    const std::wstring problem =
        wv::LoaderLibraryFileProblem(FOptions.Loader.wstring(), wv::MinimumLoaderVersion);
    if (!problem.empty())
    {
        FReport.Fail(L"loader library", problem);
        return false;
    }
    FReport.Pass(L"loader library", FOptions.Loader.wstring() + L": 32-bit, version at least " +
                                        wv::MinimumLoaderVersion.ToString());
    return true;
}

bool SmokeRun::Prepare()
{
    const fs::path profile = FOptions.Work / L"CustomCache";
    FCopy = FOptions.Work / L"Zafirel.exe";
    FRecord = FOptions.Out / L"double-record.txt";
    // Each way out on an error goes through here, so this step is reported under one check name
    // and its false stops the steps in Execute.
    const auto failed = [&](const std::wstring& what) {
        FReport.Fail(L"copy", what);
        return false;
    };
    std::error_code error;
    // A profile left by an earlier run would pass the profile check without this run.
    fs::remove_all(profile, error);
    // A profile that was not there is no error to remove_all, so a first run gets past this; a
    // folder that cannot be deleted does not.
    if (error)
        return failed(L"could not remove " + profile.wstring() + L": " + ErrorText(error));
    // CheckProfile reads this file after the run, so it has to be removed before the program
    // starts. The outcome is not checked, and the error code is set anew by create_directories
    // below.
    fs::remove(FRecord, error);
    RemoveOldShots();
    fs::create_directories(FOptions.Work, error);
    if (error)
        return failed(L"could not create " + FOptions.Work.wstring() + L": " + ErrorText(error));
    // CopyFile: MinGW's copy_file fails with EEXIST on an existing file, overwrite_existing or not.
    const std::pair<fs::path, fs::path> copies[] = {{FOptions.Exe, FCopy},
                                                    {FOptions.Loader, FOptions.Work / L"WebView2Loader.dll"}};
    // FALSE lets CopyFileW overwrite the copies of an earlier run. The first failure ends the
    // step, so the later file is then not tried.
    for (const auto& [from, to] : copies)
        if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
            return failed(L"could not copy " + from.wstring() + L" to " + to.wstring() + L", error " +
                          std::to_wstring(GetLastError()));
    FReport.Pass(L"copy", FCopy.wstring() + L" with WebView2Loader.dll beside it, no CustomCache yet");
    return true;
}

bool SmokeRun::Start()
{
    // The caller's script is kept and the record setting added behind a semicolon: "a=1" becomes
    // "a=1;record=PATH", while an unset variable gives "record=PATH" alone.
    std::wstring script = TextOfEnvironment(DoubleScriptVariable);
    script += (script.empty() ? L"" : L";") + std::wstring(L"record=") + FRecord.wstring();
    // Must come before CreateProcessW: the null environment there makes the child inherit this
    // process's variables as they are at that moment.
    SetEnvironmentVariableW(DoubleScriptVariable, script.c_str());
    FReport.Note(std::wstring(DoubleScriptVariable) + L"=" + script);

    // In quotes because the path may hold spaces, and in a string of its own because
    // CreateProcessW may write into the command line buffer.
    std::wstring commandLine = Quoted(FCopy.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(FCopy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        FOptions.Work.c_str(), &startup, &info))
    {
        FReport.Fail(L"start", L"CreateProcess failed, error " + std::to_wstring(GetLastError()));
        return false;
    }
    // CreateProcessW hands over two handles that the caller has to close. The thread's is needed
    // no further than this function; the process's goes on to FTarget, which later steps ask for
    // the exit code.
    e2e::ScopedHandle thread(info.hThread);
    FTarget.emplace(e2e::Target::Adopt(info.dwProcessId, e2e::ScopedHandle(info.hProcess)));
    FReport.Pass(L"start", L"process " + std::to_wstring(info.dwProcessId));
    return true;
}

bool SmokeRun::WaitForFrame()
{
    const Clock clock;
    std::wstring why;
    FFrame = WaitFor(
        [&]() -> HWND {
            // All three conditions must hold in the same poll, so a frame that exists but is still
            // hidden or captioned otherwise keeps the wait going.
            HWND frame = FTarget->Frame();
            return frame && IsWindowVisible(frame) && e2e::TextOf(frame) == FrameCaption ? frame : nullptr;
        },
        why);
    if (!FFrame)
    {
        // Looked up again because the wait gives back only null: the failure can then tell a frame
        // that is hidden or wrongly captioned from no frame at all.
        HWND frame = FTarget->Frame();
        return Fail(L"frame",
                    L"no visible frame captioned " + Quoted(FrameCaption) + L": " + why +
                        (frame ? L" (a frame captioned " + Quoted(e2e::TextOf(frame)) + L")" : L""),
                    L"frame");
    }
    FReport.Pass(L"frame", Quoted(FrameCaption) + L" up after " + clock.Elapsed());
    Shot(L"frame");
    return true;
}

bool SmokeRun::WaitForFirstWindow()
{
    const Clock clock;
    std::wstring why;
    FFirst = WaitFor(
        [&]() -> HWND {
            // An empty list is tested first, since back() on it is undefined.
            const std::vector<HWND> windows = e2e::BrowserWindows(*FTarget);
            return windows.empty() ? nullptr : windows.back(); // the oldest lies at the bottom
        },
        why);
    if (!FFirst)
        return Fail(L"first window", L"no browser window: " + why, L"first-window");
    const std::wstring caption = e2e::TextOf(FFirst);
    // With a fast runtime (the test double) the page's title may already be there.
    FReport.Pass(L"first window",
                 L"up after " + clock.Elapsed() + L", first seen captioned " + Quoted(caption));
    Shot(L"first-window");
    return true;
}

bool SmokeRun::WaitForPage(const wchar_t* check, HWND window, const wchar_t* shot)
{
    const Clock clock;
    std::wstring why;
    // A window that has gone makes the probe false but does not end the wait, which runs on until
    // a box, the program's end or the timeout. The detail below then says that the window is gone.
    const bool shown = WaitFor([&] { return IsWindow(window) && ShowsPage(window); }, why);
    if (!shown)
    {
        const std::wstring now = IsWindow(window) ? L"still captioned " + Quoted(e2e::TextOf(window))
                                                  : std::wstring(L"the window is gone");
        return Fail(check, L"no document title: " + why + L", " + now, shot);
    }
    FReport.Pass(check, L"captioned " + Quoted(e2e::TextOf(window)) + L" after " + clock.Elapsed());
    Shot(shot);
    return true;
}

bool SmokeRun::OpenSecondWindow()
{
    HWND toolbar = e2e::FindToolbar(FFrame);
    if (!toolbar)
        return Fail(L"New button", L"the frame has no toolbar", L"new-button");
    // The buttons are searched by index, so a toolbar without a button of that index falls out of
    // the loop to the last failure.
    for (const e2e::ToolbarButton& button : e2e::ReadToolbarButtons(*FTarget, toolbar))
    {
        if (button.Index != NewButtonIndex)
            continue;
        // Tested before posting, because a posted command reaches the frame even when the button
        // is disabled, and the step would then pass for a button no user could press.
        if (button.Separator || !button.Enabled)
            return Fail(L"New button",
                        button.Separator ? L"the first tool is a separator" : L"it is disabled",
                        L"new-button");
        // The toolbar's own message to the frame, posted: it lands whatever
        // the window's place on the screen, the focus or the foreground, and a
        // box the command shows is seen here rather than blocking a sent message.
        const e2e::ButtonClick click = e2e::ClickOf(toolbar, button);
        if (!PostMessageW(click.Parent, WM_COMMAND, click.WParam, click.LParam))
            return Fail(L"New button", L"PostMessage failed, error " + std::to_wstring(GetLastError()),
                        L"new-button");
        // This proves only that the command was posted. Whether a window comes of it is for
        // WaitForSecondWindow to find out.
        FReport.Pass(L"New button", L"enabled; its command " + std::to_wstring(button.Command) + L" posted");
        return true;
    }
    return Fail(L"New button", L"the toolbar has no button " + std::to_wstring(NewButtonIndex),
                L"new-button");
}

bool SmokeRun::WaitForSecondWindow()
{
    const Clock clock;
    std::wstring why;
    FSecond = WaitFor(
        [&]() -> HWND {
            // The count must be exactly two, and the one that is not FFirst is the new window.
            // With one window, or with three, the probe gives null and the wait goes on.
            const std::vector<HWND> windows = e2e::BrowserWindows(*FTarget);
            for (HWND window : windows)
                if (window != FFirst && windows.size() == 2)
                    return window;
            return nullptr;
        },
        why);
    if (!FSecond)
        return Fail(L"second window",
                    L"not two browser windows (" + std::to_wstring(e2e::BrowserWindows(*FTarget).size()) +
                        L" now): " + why,
                    L"second-window");
    FReport.Pass(L"second window",
                 L"up after " + clock.Elapsed() + L", first seen captioned " + Quoted(e2e::TextOf(FSecond)));
    Shot(L"second-window");
    return true;
}

void SmokeRun::CloseFrame()
{
    const Clock clock;
    bool posted = false;
    // One time limit covers both clearing the boxes and the program's own shutdown. Boxes are
    // still answered after the close was posted, since closing may bring up new ones.
    while (FTarget->Running() && !clock.Over(FOptions.StepTimeoutMs))
    {
        // A box holds the frame disabled: OK on each (each fails its own check), then the Close.
        NewBox();
        PressOkOnBoxes();
        HWND frame = FTarget->Frame();
        // The close is posted once, and only in a round that finds no box left. OK was merely
        // posted above, so a box may still be up here; the next round looks again.
        if (!posted && frame && e2e::MessageBoxes(*FTarget).empty())
        {
            // A failed post leaves `posted` false, so the next round tries again.
            if (!PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0))
                FReport.Note(L"posting SC_CLOSE failed, error " + std::to_wstring(GetLastError()));
            else
                posted = true;
        }
        Sleep(PollMs);
    }
    if (FTarget->Running())
    {
        // Both this check and the exit code are failed on this path, so each still has its line in
        // the report.
        FReport.Fail(L"close", posted ? L"still running " + clock.Elapsed() + L" after SC_CLOSE"
                                      : L"no frame to close within " + clock.Elapsed());
        Shot(L"failed-close");
        // The 1 becomes the process's exit code, which is why the code is not read on this path.
        TerminateProcess(FTarget->Process(), 1);
        // TerminateProcess returns before the process has fully ended, so this waits for it, ten
        // seconds at most.
        WaitForSingleObject(FTarget->Process(), 10000);
        FReport.Note(L"the smoke check ended the program");
        FReport.Fail(L"exit code", L"none of its own: the program was ended from outside");
        return;
    }
    // The loop also ends when the program stopped by itself before a close could be posted, for
    // instance after a crash in an earlier step; that fails the check.
    if (posted)
        FReport.Pass(L"close", L"the process ended " + clock.Elapsed() + L" after SC_CLOSE");
    else
        FReport.Fail(L"close", L"the program had ended before it was closed");
    Shot(L"after-exit");
    const DWORD code = FTarget->ExitCode();
    // Any other code is written both ways: an access violation reads 0xC0000005 (3221225477).
    if (code == 0)
        FReport.Pass(L"exit code", L"0");
    else
        FReport.Fail(L"exit code", Hex(code) + L" (" + std::to_wstring(code) + L")");
}

// Judges the whole run, so it has to come after CloseFrame, which can still add boxes to the list.
void SmokeRun::CheckNoBox()
{
    if (FBoxTexts.empty())
    {
        FReport.Pass(L"no message box", L"none came up");
        return;
    }
    std::wstring all;
    for (const std::wstring& text : FBoxTexts)
        all += (all.empty() ? L"" : L"; ") + text;
    FReport.Fail(L"no message box", std::to_wstring(FBoxTexts.size()) + L" came up: " + all);
}

void SmokeRun::CheckProfile()
{
    // Microsoft's runtime puts its profile in EBWebView under the user data
    // folder. The test double creates no folder at all: what it can show is
    // that the program asked it for this folder, in its record.
    const fs::path profile = FOptions.Work / L"CustomCache";
    const fs::path runtimeProfile = profile / L"EBWebView";
    std::error_code error;
    // With an error code, is_directory gives false for a folder that is not there instead of
    // throwing. An empty EBWebView counts as no profile, just like a missing one.
    const size_t entries = fs::is_directory(runtimeProfile, error) ? EntriesIn(runtimeProfile) : 0;
    if (entries > 0)
    {
        FReport.Pass(L"profile", runtimeProfile.wstring() + L" holds the runtime's profile (" +
                                     std::to_wstring(entries) + L" entries)");
        return;
    }
    // Describes what is on the disk, from nothing at all to a folder without a filled EBWebView.
    // It goes into the failure below and also into the test double's pass.
    const std::wstring found = !fs::exists(profile, error) ? L"there is no " + profile.wstring()
                               : fs::is_empty(profile, error)
                                   ? profile.wstring() + L" is empty"
                                   : L"no EBWebView with anything in it under " + profile.wstring();
    const std::optional<std::wstring> asked = RecordedUserDataFolder(FRecord);
    // With no profile on disk the record can still save the check, but only when RealRuntime is
    // off and the record has an environment line.
    if (FOptions.RealRuntime || !asked)
    {
        FReport.Fail(L"profile",
                     found + (asked ? L" (the loader was asked for " + Quoted(*asked) + L")" : L""));
        return;
    }
    if (!SameText(*asked, profile.wstring()))
    {
        FReport.Fail(L"profile", L"the program asked for the profile in " + Quoted(*asked) + L", not " +
                                     Quoted(profile.wstring()));
        return;
    }
    FReport.Pass(L"profile", L"the test double was asked for the profile in " + Quoted(*asked) +
                                 L" (it creates none; " + found + L")");
}

// The steps' functions capture `this`, so the two page steps read FFirst and FSecond when they
// run, after the step before has set them, and not when the table is built.
int SmokeRun::Execute()
{
    // The result is not used: a failure is counted, yet the steps still run and show what the
    // program itself makes of the file.
    CheckLoaderFile();
    // Each step needs the one before: the first that fails leaves the rest not reached.
    const std::pair<const wchar_t*, std::function<bool()>> steps[] = {
        {L"copy", [this] { return Prepare(); }},
        {L"start", [this] { return Start(); }},
        {L"frame", [this] { return WaitForFrame(); }},
        {L"first window", [this] { return WaitForFirstWindow(); }},
        {L"first page", [this] { return WaitForPage(L"first page", FFirst, L"first-page"); }},
        {L"New button", [this] { return OpenSecondWindow(); }},
        {L"second window", [this] { return WaitForSecondWindow(); }},
        {L"second page", [this] { return WaitForPage(L"second page", FSecond, L"second-page"); }},
    };
    // Ends as the index of the first failed step, which has reported itself; the loop below marks
    // those after it. If "frame" (2) fails, 3 to 7 are not reached. If all eight pass, step is 8
    // and the loop starts at 9, past the end.
    size_t step = 0;
    while (step < std::size(steps) && steps[step].second())
        ++step;
    for (size_t rest = step + 1; rest < std::size(steps); ++rest)
        FReport.NotReached(steps[rest].first);
    // A process that was started must be closed whichever step failed. If none was, the four
    // closing checks count as failed, so the run cannot end with 0.
    if (FTarget)
    {
        CloseFrame();
        CheckNoBox();
        CheckProfile();
    }
    else
        for (const wchar_t* check : {L"close", L"exit code", L"no message box", L"profile"})
            FReport.NotReached(check);
    FReport.Note(L"screenshots, this log and the test double's record (if any) are in " +
                 FOptions.Out.wstring());
    return FReport.Close();
}
} // namespace

int RunSmokeCheck(const Options& options)
{
    std::error_code error;
    // The folder must exist before Report opens its log in it. The error is not read here, because
    // a folder that could not be made shows as a log that did not open.
    fs::create_directories(options.Out, error);
    Report report(options.Out / L"smoke.log");
    if (!report.Opened())
    {
        // Without a log file the report still writes to the console, so this failure is seen there
        // and Close returns 1.
        report.Fail(L"log", L"cannot write " + (options.Out / L"smoke.log").wstring());
        return report.Close();
    }
    report.Note(L"smoke check of " + options.Exe.wstring() + L" beside " + options.Loader.wstring() +
                (options.RealRuntime ? L", against the installed WebView2 Runtime" : L""));
    SmokeRun run(options, report);
    return run.Execute();
}

} // namespace smoke
