#include "ViewThread.h"

#include "Record.h"
#include "ViewWindow.h"
#include "Win32Scope.h"

#include <utility>

namespace wv2fake
{

namespace
{
constexpr wchar_t kControlClass[] = L"WV2FakeViewThread";
constexpr UINT kRun = WM_APP + 0x30;
constexpr UINT kStop = WM_APP + 0x31;
// Bounds for a thread that does not come up or does not end: the host goes
// on (without views, or with a thread left running) instead of hanging.
constexpr DWORD kStartTimeoutMs = 10000;
constexpr DWORD kStopTimeoutMs = 10000;

// Changed under `lock` by the first and the last use; read without it by
// users, for whom it cannot change while they hold their use.
SRWLOCK lock = SRWLOCK_INIT;
int uses = 0;
int holds = 0;
HANDLE thread = nullptr;
DWORD threadId = 0;
HWND control = nullptr;
HANDLE stopping = nullptr;

struct StartInfo
{
    HMODULE module;
    HANDLE ready;
    HWND control;
};

// Waits for one of `handles`, answering messages sent to this thread
// meanwhile; the index of the one that came, or -1 when the bound passed.
int WaitAnswering(const HANDLE* handles, DWORD count, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;)
    {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return -1;
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles, static_cast<DWORD>(deadline - now),
                                                        QS_SENDMESSAGE, 0);
        if (woken < WAIT_OBJECT_0 + count)
            return static_cast<int>(woken - WAIT_OBJECT_0);
        if (woken != WAIT_OBJECT_0 + count)
            return -1;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case kRun:
        try
        {
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
        }
        catch (...)
        {
            // The caller learns nothing more than that the work ran.
        }
        return 1;
    case kStop:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateControlWindow()
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    if (!GetClassInfoExW(ThisModule(), kControlClass, &info))
    {
        info = {};
        info.cbSize = sizeof(info);
        info.lpfnWndProc = &ControlProc;
        info.hInstance = ThisModule();
        info.lpszClassName = kControlClass;
        if (!RegisterClassExW(&info))
            return nullptr;
    }
    return CreateWindowExW(0, kControlClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(),
                           nullptr);
}

// Keys the host handles in AcceleratorKeyPressed go no further: neither
// translated into characters nor dispatched to the page.
void RunLoop()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        if (ViewWindow::KeyTakenByHost(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The module reference taken for this thread is its last act to drop, from
// kernel32: no code of the double runs after it.
DWORD WINAPI ThreadMain(LPVOID parameter)
{
    auto& start = *static_cast<StartInfo*>(parameter);
    const HMODULE module = start.module;
    const HWND window = CreateControlWindow();
    start.control = window;
    SetEvent(start.ready);
    if (window)
    {
        RunLoop();
        DestroyWindow(window);
    }
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool Start()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadMain),
                            &module))
        return false;
    const ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    StartInfo start{module, ready.Get(), nullptr};
    DWORD id = 0;
    ScopedHandle started(ready.Valid() && stop.Valid() ? CreateThread(nullptr, 0, &ThreadMain, &start, 0, &id)
                                                       : nullptr);
    if (!started.Valid())
    {
        FreeLibrary(module);
        return false;
    }
    stopping = stop.Get();
    threadId = id;
    const bool up = WaitForSingleObject(ready.Get(), kStartTimeoutMs) == WAIT_OBJECT_0 && start.control;
    if (!up)
    {
        // Without its window the thread ends at once; one that never came up
        // is left to itself, holding its own reference on the module, and may
        // still wait on its event, which then stays open.
        SetEvent(stop.Get());
        if (WaitForSingleObject(started.Get(), kStopTimeoutMs) != WAIT_OBJECT_0)
            stop.Release();
        stopping = nullptr;
        threadId = 0;
        return false;
    }
    thread = started.Release();
    stopping = stop.Release();
    control = start.control;
    return true;
}

struct RunningThread
{
    HANDLE thread;
    HANDLE stopping;
    HWND control;
};

// Under the lock: the thread stops being the one users reach.
RunningThread TakeRunning()
{
    RunningThread taken{std::exchange(thread, nullptr), std::exchange(stopping, nullptr),
                        std::exchange(control, nullptr)};
    threadId = 0;
    return taken;
}

// Outside the lock, so a host thread that answers a message sent to it while
// it waits could even start the next thread.
void Join(const RunningThread& ending)
{
    SetEvent(ending.stopping);
    PostMessageW(ending.control, kStop, 0, 0);
    const bool ended = WaitAnswering(&ending.thread, 1, kStopTimeoutMs) == 0;
    CloseHandle(ending.thread);
    // A thread that did not end may still wait on its event.
    if (ended)
        CloseHandle(ending.stopping);
    else
        Record(L"view-thread did not end");
}

// Under the lock: the running thread if nothing needs it any more.
RunningThread TakeUnneeded()
{
    return uses == 0 && holds == 0 && thread ? TakeRunning() : RunningThread{};
}

void JoinIfAny(const RunningThread& ending)
{
    if (ending.thread)
        Join(ending);
}
} // namespace

ViewThreadUse::ViewThreadUse()
{
    ExclusiveLock held(lock);
    FRunning = thread != nullptr || Start();
    if (FRunning)
        ++uses;
}

ViewThreadUse::~ViewThreadUse()
{
    if (!FRunning)
        return;
    RunningThread ending{};
    {
        ExclusiveLock held(lock);
        --uses;
        ending = TakeUnneeded();
    }
    JoinIfAny(ending);
}

ViewThreadHold::ViewThreadHold() noexcept
{
    ExclusiveLock held(lock);
    ++holds;
}

ViewThreadHold::~ViewThreadHold()
{
    RunningThread ending{};
    {
        ExclusiveLock held(lock);
        --holds;
        ending = TakeUnneeded();
    }
    JoinIfAny(ending);
}

void UnregisterViewThreadClass()
{
    UnregisterClassW(kControlClass, ThisModule());
}

bool OnViewThread() noexcept
{
    return threadId != 0 && GetCurrentThreadId() == threadId;
}

bool RunOnViewThread(const std::function<void()>& work)
{
    if (!control)
        return false;
    if (OnViewThread())
    {
        try
        {
            work();
        }
        catch (...)
        {
        }
        return true;
    }
    return SendMessageW(control, kRun, 0, reinterpret_cast<LPARAM>(&work)) == 1;
}

bool WaitOnViewThread(HANDLE done, DWORD timeoutMs)
{
    const HANDLE handles[] = {done, stopping};
    return WaitAnswering(handles, stopping ? 2 : 1, timeoutMs) == 0;
}

} // namespace wv2fake
