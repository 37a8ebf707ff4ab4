// The end-to-end driver: reads the program's windows from outside its process
// and acts on them where real input cannot (or need not) be used. It answers
// one command a line on standard input with one line of JSON on standard
// output, so one driver serves a whole scenario; arguments on the command
// line are run as one command, for use by hand.
//
//   desktop NAME            watch the windows of this desktop (a Wine virtual desktop) from now on
//   exclude IMAGE           leave the processes running this image now out of a later attach
//   attach IMAGE            the process to watch: a file name, or a full path
//   state                   frame, MDI client, browser windows, toolbar, tooltips, message boxes
//   children                only the browser windows of the state
//   counts                  windows, USER and GDI objects, kernel handles, private bytes
//   points HWND             where to drag a window by its caption and where its close box is
//   close HWND              the system menu's Close (WM_SYSCOMMAND SC_CLOSE), posted
//   wm-close HWND           WM_CLOSE, posted
//   close-frame TIMEOUT     the frame's Close, posted; then waits until the process has ended: how long
//                           that took, and its exit code
//   close-child HWND TIMEOUT   a browser window's Close, posted; then waits until the window is gone and
//                           the MDI client has another window active: how long that took, and that window
//   press-ok HWND           presses OK on a message box
//   post-registered HWND NAME   posts the registered window message NAME (no parameters) to a window
//                           of the program, such as the double's view
//   send-command INDEX      the WM_COMMAND a click on toolbar button INDEX sends, sent; how long it took
//   open N TIMEOUT PREFIX   New N times, sent; then waits until every window's caption starts with PREFIX
//   wait-page TIMEOUT PREFIX   until a browser window's caption starts with PREFIX; how long after the
//                           process was created its first window and that page came
//   wait-exit TIMEOUT       until the process has ended; its exit code
//   cursor                  where the desktop's cursor is: where real input last reached Wine
//   catch-debug-output      from now on, catches what processes write with OutputDebugString (before
//                           the program starts, to see all of its lines); one catcher in the session
//   debug-output            the lines the program has written with OutputDebugString since
//   screen                  the size of the primary screen, where a maximised frame comes up
//   screenshot MS PATH      the whole screen as a 24-bit BMP, once it has stopped changing or MS have passed
//   input-check             whether real input sent from here reaches the desktop the windows are on
//   mouse-move X Y          real input (SendInput, as on Windows): the pointer to a screen point
//   mouse-down, mouse-up    real input: the left button
//   keys CHORD...           real input: key chords in xdotool's spelling ("ctrl+shift+F6"), one by one
//   quit
#include "DebugOutput.h"
#include "Input.h"
#include "Json.h"
#include "Screenshot.h"
#include "Target.h"
#include "Views.h"

#include <cstdio>
#include <cwchar>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e
{

namespace
{
class Stopwatch
{
public:
    Stopwatch() { QueryPerformanceCounter(&FStart); }
    long long Microseconds() const
    {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return (now.QuadPart - FStart.QuadPart) * 1000000 / frequency.QuadPart;
    }

private:
    LARGE_INTEGER FStart;
};

class ScopedDesktop
{
public:
    explicit ScopedDesktop(HDESK desktop = nullptr) noexcept : FDesktop(desktop) {}
    ~ScopedDesktop()
    {
        if (FDesktop)
            CloseDesktop(FDesktop);
    }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(ScopedDesktop&& other) noexcept
    {
        std::swap(FDesktop, other.FDesktop);
        return *this;
    }
    HDESK Get() const noexcept { return FDesktop; }

private:
    HDESK FDesktop;
};

// The words from `first` on, joined again: a caption or a path may hold spaces.
std::wstring Rest(const std::vector<std::wstring>& args, size_t first)
{
    std::wstring text;
    for (size_t i = first; i < args.size(); ++i)
        text += (i > first ? L" " : L"") + args[i];
    return text;
}

long long MicrosecondsSince(const FILETIME& start)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(now) - ticks(start)) / 10; // 100 ns ticks
}

HWND ParseHandle(const std::wstring& text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoul(text.c_str(), nullptr, 16)));
}

class Driver
{
public:
    std::string Run(const std::vector<std::wstring>& args);

private:
    using Reply = std::optional<std::wstring>; // an error, or nothing when the command did its work

    Reply Attach(const std::vector<std::wstring>& args);
    Reply UseDesktop(const std::wstring& name);
    Reply Points(HWND wnd);
    Reply Post(HWND wnd, UINT message, WPARAM wparam, LPARAM lparam);
    Reply PressOk(HWND box);
    Reply SendCommand(int index);
    Reply Open(int count, DWORD timeoutMs, const std::wstring& prefix);
    Reply WaitPage(DWORD timeoutMs, const std::wstring& prefix);
    Reply WaitExit(DWORD timeoutMs);
    Reply CloseFrame(DWORD timeoutMs);
    Reply CloseChild(HWND child, DWORD timeoutMs);
    Reply Cursor();
    Reply DebugOutput();
    Reply Screen();
    Reply Screenshot(DWORD settleMs, const std::wstring& path);
    Reply MovePointerTo(const std::wstring& x, const std::wstring& y);
    // The frame and the WM_COMMAND of one of its toolbar's buttons.
    Reply ButtonCommand(int index, HWND& frame, WPARAM& wparam, LPARAM& lparam);
    std::vector<HWND> Children() const;

    std::optional<Target> FTarget;
    std::vector<DWORD> FOlder;
    ScopedDesktop FDesktop;
    DebugOutputCatcher FDebugOutput;
    JsonWriter FJson;
};

std::string Driver::Run(const std::vector<std::wstring>& args)
{
    FJson = JsonWriter();
    FJson.BeginObject();
    const std::wstring& command = args[0];
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::wstring(); };
    Reply error;
    if (command == L"attach")
        error = Attach(args);
    else if (command == L"exclude")
        FOlder = Target::Running(Rest(args, 1));
    else if (command == L"desktop")
        error = UseDesktop(arg(1));
    else if (command == L"catch-debug-output")
        error = FDebugOutput.Start();
    else if (command == L"screen")
        error = Screen();
    else if (command == L"screenshot")
        error = Screenshot(static_cast<DWORD>(_wtoi(arg(1).c_str())), Rest(args, 2));
    else if (command == L"input-check")
        error = CheckInputReachesDesktop();
    else if (command == L"mouse-move")
        error = MovePointerTo(arg(1), arg(2));
    else if (command == L"mouse-down" || command == L"mouse-up")
        error = PressLeftButton(command == L"mouse-down");
    else if (command == L"keys")
        error = PressChords(std::vector<std::wstring>(args.begin() + 1, args.end()));
    else if (!FTarget)
        error = L"attach first";
    else if (command == L"state")
        WriteState(FJson, *FTarget);
    else if (command == L"children")
        WriteChildren(FJson, *FTarget);
    else if (command == L"counts")
        WriteCounts(FJson, FTarget->Counts());
    else if (command == L"points")
        error = Points(ParseHandle(arg(1)));
    else if (command == L"close")
        error = Post(ParseHandle(arg(1)), WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (command == L"wm-close")
        error = Post(ParseHandle(arg(1)), WM_CLOSE, 0, 0);
    else if (command == L"close-frame")
        error = CloseFrame(static_cast<DWORD>(_wtoi(arg(1).c_str())));
    else if (command == L"close-child")
        error = CloseChild(ParseHandle(arg(1)), static_cast<DWORD>(_wtoi(arg(2).c_str())));
    else if (command == L"press-ok")
        error = PressOk(ParseHandle(arg(1)));
    else if (command == L"post-registered")
        error = Post(ParseHandle(arg(1)), RegisterWindowMessageW(arg(2).c_str()), 0, 0);
    else if (command == L"send-command")
        error = SendCommand(_wtoi(arg(1).c_str()));
    else if (command == L"open")
        error = Open(_wtoi(arg(1).c_str()), static_cast<DWORD>(_wtoi(arg(2).c_str())), Rest(args, 3));
    else if (command == L"wait-page")
        error = WaitPage(static_cast<DWORD>(_wtoi(arg(1).c_str())), Rest(args, 2));
    else if (command == L"wait-exit")
        error = WaitExit(static_cast<DWORD>(_wtoi(arg(1).c_str())));
    else if (command == L"cursor")
        error = Cursor();
    else if (command == L"debug-output")
        error = DebugOutput();
    else
        error = L"unknown command " + command;
    if (error)
        FJson.Field("error", *error);
    FJson.EndObject();
    return FJson.Text();
}

Driver::Reply Driver::Attach(const std::vector<std::wstring>& args)
{
    if (args.size() < 2)
        return L"attach needs an executable";
    const std::wstring image = Rest(args, 1);
    std::wstring error;
    FTarget = Target::Attach(image, FOlder, error);
    if (!FTarget)
        return error;
    FJson.Field("pid", static_cast<long long>(FTarget->Pid()));
    return std::nullopt;
}

Driver::Reply Driver::UseDesktop(const std::wstring& name)
{
    ScopedDesktop desktop(OpenDesktopW(name.c_str(), 0, FALSE, GENERIC_ALL));
    if (!desktop.Get())
        return L"no desktop " + name;
    // The thread has no windows of its own, so it may move to another desktop.
    if (!SetThreadDesktop(desktop.Get()))
        return L"cannot watch the desktop " + name;
    FDesktop = std::move(desktop);
    return std::nullopt;
}

Driver::Reply Driver::Points(HWND wnd)
{
    if (!FTarget->Owns(wnd))
        return L"not a window of the program";
    const std::optional<CaptionPoints> points = FindCaptionPoints(wnd);
    if (!points)
        return L"no caption bar with a close box";
    FJson.Point("drag", points->Drag).Point("close", points->Close);
    return std::nullopt;
}

Driver::Reply Driver::Post(HWND wnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!FTarget->Owns(wnd))
        return L"not a window of the program";
    if (!PostMessageW(wnd, message, wparam, lparam))
        return L"PostMessage failed";
    return std::nullopt;
}

Driver::Reply Driver::PressOk(HWND box)
{
    HWND ok = GetDlgItem(box, IDOK);
    if (!ok || !FTarget->Owns(box))
        return L"no OK button";
    return Post(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

Driver::Reply Driver::ButtonCommand(int index, HWND& frame, WPARAM& wparam, LPARAM& lparam)
{
    frame = FTarget->Frame();
    HWND toolbar = frame ? FindToolbar(frame) : nullptr;
    if (!toolbar)
        return L"no toolbar";
    for (const ToolbarButton& button : ReadToolbarButtons(*FTarget, toolbar))
        if (button.Index == index && !button.Separator)
        {
            const ButtonClick click = ClickOf(toolbar, button);
            frame = click.Parent;
            wparam = click.WParam;
            lparam = click.LParam;
            return std::nullopt;
        }
    return L"no such button";
}

Driver::Reply Driver::SendCommand(int index)
{
    HWND frame = nullptr;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    if (Reply error = ButtonCommand(index, frame, wparam, lparam))
        return error;
    DWORD_PTR result = 0;
    const Stopwatch watch;
    if (!SendMessageTimeoutW(frame, WM_COMMAND, wparam, lparam, SMTO_NORMAL, 60000, &result))
        return L"the program did not answer";
    FJson.Field("elapsed_us", watch.Microseconds());
    return std::nullopt;
}

std::vector<HWND> Driver::Children() const
{
    return BrowserWindows(*FTarget);
}

Driver::Reply Driver::Open(int count, DWORD timeoutMs, const std::wstring& prefix)
{
    HWND frame = nullptr;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    if (Reply error = ButtonCommand(0, frame, wparam, lparam))
        return error;
    const size_t before = Children().size();
    const Stopwatch watch;
    for (int i = 0; i < count; ++i)
    {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(frame, WM_COMMAND, wparam, lparam, SMTO_NORMAL, 60000, &result))
            return L"the program did not answer";
    }
    FJson.Field("created_us", watch.Microseconds());
    auto ready = [&](HWND wnd) { return TextOf(wnd).rfind(prefix, 0) == 0; };
    for (;;)
    {
        // Watching only the newest window keeps the polling light; every one is checked before the end.
        std::vector<HWND> children = Children();
        if (children.size() == before + count && ready(children.front()))
        {
            size_t pages = 0;
            for (HWND child : children)
                pages += ready(child) ? 1 : 0;
            if (pages == children.size())
                break;
        }
        if (watch.Microseconds() > timeoutMs * 1000LL)
            return L"not every window showed its page in time";
        Sleep(5);
    }
    FJson.Field("ready_us", watch.Microseconds());
    return std::nullopt;
}

Driver::Reply Driver::WaitPage(DWORD timeoutMs, const std::wstring& prefix)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(FTarget->Process(), &created, &exited, &kernel, &user))
        return L"no creation time of the process";
    const Stopwatch watch;
    long long windowUs = -1;
    for (;;)
    {
        const std::vector<HWND> children = Children();
        if (!children.empty() && windowUs < 0)
            windowUs = MicrosecondsSince(created);
        for (HWND child : children)
            if (TextOf(child).rfind(prefix, 0) == 0)
            {
                FJson.Field("window_us", windowUs).Field("page_us", MicrosecondsSince(created));
                return std::nullopt;
            }
        if (watch.Microseconds() > timeoutMs * 1000LL)
            return L"no page in time";
        Sleep(1);
    }
}

Driver::Reply Driver::WaitExit(DWORD timeoutMs)
{
    if (WaitForSingleObject(FTarget->Process(), timeoutMs) != WAIT_OBJECT_0)
        return L"still running";
    FJson.Field("exit_code", static_cast<long long>(FTarget->ExitCode()));
    return std::nullopt;
}

Driver::Reply Driver::CloseFrame(DWORD timeoutMs)
{
    HWND frame = FTarget->Frame();
    if (!frame)
        return L"no frame";
    const Stopwatch watch;
    if (Reply error = Post(frame, WM_SYSCOMMAND, SC_CLOSE, 0))
        return error;
    if (Reply error = WaitExit(timeoutMs))
        return error;
    FJson.Field("elapsed_us", watch.Microseconds());
    return std::nullopt;
}

Driver::Reply Driver::CloseChild(HWND child, DWORD timeoutMs)
{
    HWND client = GetParent(child);
    if (!client || !FTarget->Owns(child))
        return L"not a window of the program";
    const Stopwatch watch;
    if (Reply error = Post(child, WM_SYSCOMMAND, SC_CLOSE, 0))
        return error;
    for (;;)
    {
        // Asked only once the window is gone: the program answers when it is back in its loop, so
        // the answer comes once all the closing's work, the activation of the next window with it,
        // is done.
        if (!IsWindow(child))
        {
            DWORD_PTR active = 0;
            if (SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_NORMAL, timeoutMs, &active) && active)
            {
                FJson.Field("elapsed_us", watch.Microseconds())
                    .Handle("active", reinterpret_cast<HWND>(active));
                return std::nullopt;
            }
        }
        if (watch.Microseconds() > timeoutMs * 1000LL)
            return L"no other window became active in time";
        Sleep(1);
    }
}

Driver::Reply Driver::Cursor()
{
    POINT cursor{};
    if (!GetCursorPos(&cursor))
        return L"GetCursorPos failed";
    FJson.Point("cursor", cursor);
    return std::nullopt;
}

Driver::Reply Driver::DebugOutput()
{
    if (!FDebugOutput.Started())
        return L"catch-debug-output first";
    FJson.BeginArray("lines");
    for (const std::wstring& line : FDebugOutput.LinesOf(FTarget->Pid()))
        FJson.Field({}, line);
    FJson.EndArray();
    return std::nullopt;
}

Driver::Reply Driver::Screen()
{
    FJson.Field("width", static_cast<long long>(GetSystemMetrics(SM_CXSCREEN)))
        .Field("height", static_cast<long long>(GetSystemMetrics(SM_CYSCREEN)));
    return std::nullopt;
}

Driver::Reply Driver::Screenshot(DWORD settleMs, const std::wstring& path)
{
    if (path.empty())
        return L"screenshot needs a file";
    const ShotResult shot = SaveScreen(path, settleMs);
    if (!shot.Error.empty())
        return shot.Error;
    FJson.Field("one_colour", shot.OneColour).Field("still_changing", shot.StillChanging);
    return std::nullopt;
}

Driver::Reply Driver::MovePointerTo(const std::wstring& x, const std::wstring& y)
{
    wchar_t* xEnd = nullptr;
    wchar_t* yEnd = nullptr;
    const POINT to{std::wcstol(x.c_str(), &xEnd, 10), std::wcstol(y.c_str(), &yEnd, 10)};
    if (x.empty() || y.empty() || *xEnd || *yEnd)
        return L"mouse-move needs a screen point: X Y";
    return MovePointer(to);
}

std::vector<std::wstring> Words(const std::wstring& line)
{
    std::vector<std::wstring> words;
    std::wistringstream stream(line);
    for (std::wstring word; stream >> word;)
        words.push_back(word);
    return words;
}

void Answer(const std::string& json)
{
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

} // namespace e2e

int wmain(int argc, wchar_t** argv)
{
    e2e::Driver driver;
    if (argc > 1)
    {
        const std::vector<std::wstring> args(argv + 1, argv + argc);
        if (args[0] != L"attach" || args.size() < 3)
        {
            e2e::Answer(driver.Run(args));
            return 0;
        }
        // "attach IMAGE COMMAND...": one command on one program.
        e2e::Answer(driver.Run({args[0], args[1]}));
        e2e::Answer(driver.Run(std::vector<std::wstring>(args.begin() + 2, args.end())));
        return 0;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, stdin))
    {
        const std::vector<std::wstring> words = e2e::Words(e2e::Wide(line));
        if (words.empty())
            continue;
        if (words[0] == L"quit")
            break;
        e2e::Answer(driver.Run(words));
    }
    return 0;
}
