#include "Dispatcher.h"

#include "NeverDestroyed.h"
#include "Win32Scope.h"

#include <map>
#include <memory>

namespace wv2fake
{

namespace
{
constexpr wchar_t kClassName[] = L"WV2FakeDispatcher";
constexpr UINT kRunTask = WM_APP + 0x2F;

// One message-only window per thread that asked for something, with the
// tasks it still has to run. The view thread posts into the host thread's
// queue, so every field is read and written under the one lock.
struct ThreadQueue
{
    HWND window = nullptr;
    UINT_PTR nextId = 1;
    std::map<UINT_PTR, std::function<void()>> tasks;
};

struct Queues
{
    SRWLOCK lock = SRWLOCK_INIT;
    std::map<DWORD, std::unique_ptr<ThreadQueue>> byThread;
};
NeverDestroyed<Queues> queues;

// Out of the list under the lock; destroyed (and the references it holds let
// go of) after the lock is released, since that may run host code.
std::function<void()> TakeTask(HWND window, UINT_PTR id)
{
    ExclusiveLock lock(queues.Get().lock);
    auto* queue = reinterpret_cast<ThreadQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!queue)
        return {};
    const auto found = queue->tasks.find(id);
    if (found == queue->tasks.end())
        return {};
    std::function<void()> task = std::move(found->second);
    queue->tasks.erase(found);
    return task;
}

void RunTask(HWND window, UINT_PTR id)
{
    const std::function<void()> task = TakeTask(window, id);
    if (!task)
        return;
    try
    {
        task();
    }
    catch (...)
    {
        // Nothing may escape into the host's message loop.
    }
}

// The window is going: its queue (and every reference its tasks hold) goes too.
void ForgetQueueOfThisThread()
{
    std::unique_ptr<ThreadQueue> gone;
    {
        ExclusiveLock lock(queues.Get().lock);
        auto& byThread = queues.Get().byThread;
        const auto found = byThread.find(GetCurrentThreadId());
        if (found == byThread.end())
            return;
        gone = std::move(found->second);
        byThread.erase(found);
        if (gone->window)
            SetWindowLongPtrW(gone->window, GWLP_USERDATA, 0);
    }
}

LRESULT CALLBACK DispatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case kRunTask:
        RunTask(window, wParam);
        return 0;
    case WM_TIMER:
        KillTimer(window, wParam);
        RunTask(window, wParam);
        return 0;
    case WM_NCDESTROY:
        ForgetQueueOfThisThread();
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterDispatchClass()
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    if (GetClassInfoExW(ThisModule(), kClassName, &info))
        return true;
    info = {};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = &DispatchProc;
    info.hInstance = ThisModule();
    info.lpszClassName = kClassName;
    return RegisterClassExW(&info) != 0;
}

HWND WindowOf(DWORD thread)
{
    ExclusiveLock lock(queues.Get().lock);
    const auto& byThread = queues.Get().byThread;
    const auto found = byThread.find(thread);
    return found == byThread.end() ? nullptr : found->second->window;
}

HWND WindowOfThisThread()
{
    const DWORD thread = GetCurrentThreadId();
    if (const HWND existing = WindowOf(thread))
        return existing;
    if (!RegisterDispatchClass())
        return nullptr;
    const HWND window =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    if (!window)
        return nullptr;
    auto queue = std::make_unique<ThreadQueue>();
    queue->window = window;
    ExclusiveLock lock(queues.Get().lock);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
    queues.Get().byThread.emplace(thread, std::move(queue));
    return window;
}

// Queues `task` in the window's list and returns its id, or 0 (and hands the
// task back through `task`) when the thread has no queue.
UINT_PTR Enqueue(DWORD thread, std::function<void()>& task, HWND& window)
{
    ExclusiveLock lock(queues.Get().lock);
    const auto& byThread = queues.Get().byThread;
    const auto found = byThread.find(thread);
    if (found == byThread.end())
        return 0;
    ThreadQueue& queue = *found->second;
    const UINT_PTR id = queue.nextId++;
    queue.tasks.emplace(id, std::move(task));
    window = queue.window;
    return id;
}

// A task that could not be posted leaves the list again; it is destroyed by
// the caller, outside the lock.
std::function<void()> Unqueue(DWORD thread, UINT_PTR id)
{
    ExclusiveLock lock(queues.Get().lock);
    const auto& byThread = queues.Get().byThread;
    const auto found = byThread.find(thread);
    if (found == byThread.end())
        return {};
    auto& tasks = found->second->tasks;
    const auto task = tasks.find(id);
    if (task == tasks.end())
        return {};
    std::function<void()> taken = std::move(task->second);
    tasks.erase(task);
    return taken;
}

bool Post(DWORD thread, UINT delayMs, std::function<void()> task)
{
    HWND window = nullptr;
    const UINT_PTR id = Enqueue(thread, task, window);
    if (id == 0)
        return false;
    const bool queued = delayMs == 0 ? PostMessageW(window, kRunTask, id, 0) != FALSE
                                     : SetTimer(window, id, delayMs, nullptr) != 0;
    if (!queued)
        Unqueue(thread, id);
    return queued;
}
} // namespace

bool PostTask(UINT delayMs, std::function<void()> task)
{
    return WindowOfThisThread() && Post(GetCurrentThreadId(), delayMs, std::move(task));
}

bool PostTaskTo(DWORD thread, std::function<void()> task)
{
    return Post(thread, 0, std::move(task));
}

bool OpenDispatcherOfThisThread()
{
    return WindowOfThisThread() != nullptr;
}

void CloseDispatcherOfThisThread()
{
    if (const HWND window = WindowOf(GetCurrentThreadId()))
        DestroyWindow(window);
    UnregisterClassW(kClassName, ThisModule());
}

} // namespace wv2fake
