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
// tasks it still has to run. Only its own thread touches `tasks`.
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

void RunTask(ThreadQueue& queue, UINT_PTR id)
{
    const auto found = queue.tasks.find(id);
    if (found == queue.tasks.end())
        return;
    const std::function<void()> task = std::move(found->second);
    queue.tasks.erase(found);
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
    }
}

LRESULT CALLBACK DispatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* queue = reinterpret_cast<ThreadQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message)
    {
    case kRunTask:
        if (queue)
            RunTask(*queue, wParam);
        return 0;
    case WM_TIMER:
        KillTimer(window, wParam);
        if (queue)
            RunTask(*queue, wParam);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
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

ThreadQueue* FindQueue(DWORD thread)
{
    ExclusiveLock lock(queues.Get().lock);
    const auto& byThread = queues.Get().byThread;
    const auto found = byThread.find(thread);
    return found == byThread.end() ? nullptr : found->second.get();
}

ThreadQueue* QueueOfThisThread()
{
    const DWORD thread = GetCurrentThreadId();
    if (ThreadQueue* existing = FindQueue(thread))
        return existing;
    if (!RegisterDispatchClass())
        return nullptr;
    auto queue = std::make_unique<ThreadQueue>();
    ThreadQueue* created = queue.get();
    {
        ExclusiveLock lock(queues.Get().lock);
        queues.Get().byThread.emplace(thread, std::move(queue));
    }
    created->window =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    if (!created->window)
    {
        ForgetQueueOfThisThread();
        return nullptr;
    }
    SetWindowLongPtrW(created->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    return created;
}
} // namespace

bool PostTask(UINT delayMs, std::function<void()> task)
{
    ThreadQueue* queue = QueueOfThisThread();
    if (!queue)
        return false;
    const UINT_PTR id = queue->nextId++;
    queue->tasks.emplace(id, std::move(task));
    const bool queued = delayMs == 0 ? PostMessageW(queue->window, kRunTask, id, 0) != FALSE
                                     : SetTimer(queue->window, id, delayMs, nullptr) != 0;
    if (!queued)
        queue->tasks.erase(id);
    return queued;
}

void CloseDispatcherOfThisThread()
{
    if (ThreadQueue* queue = FindQueue(GetCurrentThreadId()))
        DestroyWindow(queue->window);
    UnregisterClassW(kClassName, ThisModule());
}

} // namespace wv2fake
