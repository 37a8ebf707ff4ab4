// Observers of what the program asks of the windowing system: the show
// commands its own code gives, and the messages a window receives. Both keep
// their records in order; a number shared by both spies tells which of two
// records, one from each, came first.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{

struct ShowWindowCall
{
    HWND Wnd = nullptr;
    int CmdShow = 0;
    unsigned long Sequence = 0;
};

// Reroutes this executable's import of user32's ShowWindow while it lives, so
// every call made by the executable's own code (the component layer and the
// program are linked into it) is recorded and then carried out. The system's
// calls from inside user32 itself do not pass through the import and are not
// seen. One spy at a time; a second one stays uninstalled.
class ShowWindowSpy
{
public:
    ShowWindowSpy();
    ~ShowWindowSpy();
    ShowWindowSpy(const ShowWindowSpy&) = delete;
    ShowWindowSpy& operator=(const ShowWindowSpy&) = delete;

    bool Installed() const { return !FSlots.empty(); }
    std::vector<ShowWindowCall> Calls() const;
    // The commands given to `wnd`, in order.
    std::vector<int> CommandsFor(HWND wnd) const;
    void Clear();

private:
    static BOOL WINAPI Recording(HWND wnd, int cmdShow);
    void Add(HWND wnd, int cmdShow);

    std::vector<ULONG_PTR*> FSlots;
    mutable std::mutex FLock;
    std::vector<ShowWindowCall> FCalls;
};

struct SentMessage
{
    HWND Wnd = nullptr;
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    unsigned long Sequence = 0;
};

// Records the listed messages that reach `target` (any window, for nullptr)
// through SendMessage on the calling thread while it lives, before the
// window's procedure sees them. One spy per thread; a second one stays
// uninstalled.
class SentMessageSpy
{
public:
    SentMessageSpy(HWND target, std::vector<UINT> messages);
    ~SentMessageSpy();
    SentMessageSpy(const SentMessageSpy&) = delete;
    SentMessageSpy& operator=(const SentMessageSpy&) = delete;

    bool Installed() const { return FHook != nullptr; }
    std::vector<SentMessage> Messages() const { return FSeen; }
    void Clear() { FSeen.clear(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    void Look(const CWPSTRUCT& message);

    HWND FTarget;
    std::vector<UINT> FWanted;
    std::vector<SentMessage> FSeen;
    HHOOK FHook = nullptr;
};

// Makes every creation of a window of class `windowClass` on the calling
// thread fail while it lives, as CreateWindowEx fails when the system is out
// of window handles, and counts the refusals. One per thread.
class WindowCreationRefusal
{
public:
    explicit WindowCreationRefusal(std::wstring windowClass);
    ~WindowCreationRefusal();
    WindowCreationRefusal(const WindowCreationRefusal&) = delete;
    WindowCreationRefusal& operator=(const WindowCreationRefusal&) = delete;

    bool Installed() const { return FHook != nullptr; }
    int Refused() const { return FRefused; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    std::wstring FClass;
    int FRefused = 0;
    HHOOK FHook = nullptr;
};

} // namespace testing_support
