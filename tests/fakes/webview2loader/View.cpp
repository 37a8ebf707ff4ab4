/*
 * Runs one fake web view on the host's thread: host calls change its state and go into the record,
 * and what the page does comes back as events raised from posted tasks. A load or a failed render
 * process becomes a list of steps that Schedule and PostSteps run one message at a time while the
 * view stays usable. The window works on a view thread and reaches the view through WindowLink,
 * which holds it weakly and posts. The list of open views and the view's own fields have no lock,
 * so they rely on that posting.
 */
#include "View.h"

#include "Dispatcher.h"
#include "Environment.h"
#include "EventArgs.h"
#include "NeverDestroyed.h"
#include "Record.h"
#include "Win32Scope.h"

namespace wv2fake
{

namespace
{
// Open views, oldest first, for the control functions that name a view by
// its parent window.
NeverDestroyed<std::vector<View*>> openViews;
std::atomic<INT64> lastToken{0};

// A view that is not listed does no harm: remove finds nothing and erase gets an empty range.
void Forget(View* view)
{
    std::vector<View*>& views = openViews.Get();
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

// HWND_MESSAGE is a constant, not a window with a client area, so a view under it starts with an
// empty rectangle.
RECT InitialBounds(HWND parent)
{
    RECT client{};
    if (parent != HWND_MESSAGE)
        GetClientRect(parent, &client);
    return client;
}

// These names also decide what a script can refuse: Add compares them exactly with refusedEvent.
std::wstring_view EventName(Event event)
{
    switch (event)
    {
    case Event::NavigationCompleted:
        return L"NavigationCompleted";
    case Event::FrameNavigationCompleted:
        return L"FrameNavigationCompleted";
    case Event::DocumentTitleChanged:
        return L"DocumentTitleChanged";
    case Event::GotFocus:
        return L"GotFocus";
    case Event::LostFocus:
        return L"LostFocus";
    case Event::AcceleratorKeyPressed:
        return L"AcceleratorKeyPressed";
    case Event::ProcessFailed:
        return L"ProcessFailed";
    }
    return L"";
}

// Writes edges, not a size: a view at 10,20 that is 100 wide and 50 high reads "10,20,110,70".
std::wstring BoundsText(const RECT& r)
{
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
}

// Two digits cover a virtual key code, which fits in one byte: 0x74 gives "74" and 0x09 gives
// "09". Higher bits are dropped.
std::wstring KeyText(UINT virtualKey)
{
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    return {digits[(virtualKey >> 4) & 0xF], digits[virtualKey & 0xF]};
}

// With Alt held a key arrives as WM_SYSKEYDOWN, which counts as a down just the same.
bool IsKeyDown(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

wv2::KeyEventKind KindOf(UINT message)
{
    switch (message)
    {
    case WM_KEYUP:
        return wv2::KeyEventKind::KeyUp;
    case WM_SYSKEYDOWN:
        return wv2::KeyEventKind::SystemKeyDown;
    case WM_SYSKEYUP:
        return wv2::KeyEventKind::SystemKeyUp;
    default:
        return wv2::KeyEventKind::KeyDown;
    }
}

constexpr wchar_t kErrorPageTitle[] = L"Test double: error page (render process exited)";

// How long a key waits for the host's answer. Long enough for a busy host;
// a host that never answers (blocked, or its thread gone) gets its key back
// in the page instead of freezing the browser's input for good.
constexpr DWORD kKeyWaitMs = 5000;

// The answer to one key, shared by the key waiting on the view thread and
// the task that asks the host.
struct KeyAnswer
{
    // Starts unset and stays set once signalled, so a task that finishes before the wait begins
    // still ends that wait at once.
    ScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Written on the host's thread and read on the view thread. It stays false when the task is
    // dropped or the view is gone, which leaves the key to the page.
    std::atomic<bool> handled{false};
};

// Owned by that task alone: run or dropped unrun, the key stops waiting
// once the task is gone.
struct AnswerWhenGone
{
    explicit AnswerWhenGone(std::shared_ptr<KeyAnswer> answer) : answer(std::move(answer)) {}
    // A copy would signal when it died, while the real task was still to run.
    AnswerWhenGone(const AnswerWhenGone&) = delete;
    AnswerWhenGone& operator=(const AnswerWhenGone&) = delete;
    // The member is released after this body, so the event handle is still open when it is set.
    ~AnswerWhenGone() { SetEvent(answer->done.Get()); }

    std::shared_ptr<KeyAnswer> answer;
};

// The window's side of a view. It runs on the view thread and reaches the
// view only by posting to the host's thread, where the view lives and where
// the runtime raises its events.
class WindowLink final : public ViewWindow::Events
{
public:
    // The view is held weakly because it owns the window that calls this link; a strong pointer
    // could keep the view alive through its own window. The parent handle is copied so that
    // PageKey can name it without touching the view.
    WindowLink(std::weak_ptr<View> view, DWORD hostThread, HWND parent)
        : FView(std::move(view)), FHostThread(hostThread), FParent(parent)
    {
    }

    void FocusChanged(bool got) override
    {
        PostTaskTo(FHostThread, [view = FView, got] {
            if (const std::shared_ptr<View> alive = view.lock())
                alive->RaiseFocusChanged(got);
        });
    }

    // Blocks the view thread until the host has answered, since the window must know at once
    // whether the page gets the key. True means the host took it; a failed post, a timeout or a
    // vanished view all give false.
    bool AcceleratorKey(const ViewWindow::KeyMessage& key) override
    {
        auto answer = std::make_shared<KeyAnswer>();
        if (!answer->done.Valid())
            return false;
        auto reply = std::make_shared<AnswerWhenGone>(answer);
        const bool posted = PostTaskTo(FHostThread, [view = FView, key, reply] {
            // The answer is stored before the task, and with it the reply, is destroyed, so the
            // waiting thread reads it only after it is complete.
            if (const std::shared_ptr<View> alive = view.lock())
                reply->answer->handled = alive->RaiseAcceleratorKey(key);
        });
        // Leaves the task as the sole holder of the reply. Kept here, the reply would outlive the
        // wait, and even an answered key would wait the full 5000 ms.
        reply.reset();
        return posted && WaitOnViewThread(answer->done.Get(), kKeyWaitMs) && answer->handled;
    }

    // Recorded straight from the view thread without posting, which works because Record takes its
    // own lock.
    void PageKey(const ViewWindow::KeyMessage& key) override
    {
        Record(L"page-key parent=" + HandleText(FParent) + L" vk=" + KeyText(key.virtualKey) +
               (IsKeyDown(key.message) ? L" down" : L" up"));
    }

    // The end of the browser process concerns all views, so it goes ahead even if this one is
    // gone. Of the other messages, whatever is not the link message ends the render process.
    void Requested(UINT message) override
    {
        PostTaskTo(FHostThread, [view = FView, message] {
            if (message == ViewWindow::FailBrowserProcessMessage())
                EndBrowserProcess();
            else if (const std::shared_ptr<View> alive = view.lock())
                message == ViewWindow::FollowLinkMessage() ? alive->FollowLink() : alive->FailRenderProcess();
        });
    }

private:
    std::weak_ptr<View> FView;
    DWORD FHostThread;
    HWND FParent;
};
} // namespace

// The increment comes first, so tokens start at 1 and 0 is never handed out; being atomic, it
// gives no two callers the same value.
INT64 NewRegistrationToken() noexcept
{
    return ++lastToken;
}

std::shared_ptr<View> View::Open(HWND parent, std::shared_ptr<const Script> script, HRESULT& error)
{
    // The view thread posts the window's events here; the queue must exist first.
    OpenDispatcherOfThisThread();
    // The shared pointer must exist before the window does, because WindowLink needs a weak
    // pointer to it. The constructor has already listed the view; if the window fails, dropping
    // this pointer runs Close, which takes it off the list.
    auto view = std::make_shared<View>(parent, std::move(script));
    DWORD code = ERROR_SUCCESS;
    if (!view->FWindow.Create(parent, view->FBounds,
                              std::make_shared<WindowLink>(view, GetCurrentThreadId(), parent), code))
    {
        // A window that failed without a reason leaves ERROR_SUCCESS, which would convert to S_OK,
        // hence E_FAIL. Error 5 becomes 0x80070005.
        error = code != ERROR_SUCCESS ? HRESULT_FROM_WIN32(code) : E_FAIL;
        return nullptr;
    }
    error = S_OK;
    return view;
}

View::View(HWND parent, std::shared_ptr<const Script> script)
    : FParent(parent), FScript(std::move(script)), FBounds(InitialBounds(parent))
{
    // The list holds a plain pointer and no ownership; Close removes it, at the latest from the
    // destructor.
    openViews.Get().push_back(this);
}

View::~View()
{
    Close(false);
}

// A view without a window counts as gone too. HWND_MESSAGE is left out of the IsWindow test
// because it is not a real window handle.
bool View::ParentGone() const noexcept
{
    return !FWindow.Handle() || (FParent != HWND_MESSAGE && !IsWindow(FParent));
}

void View::SetBounds(const RECT& bounds)
{
    FBounds = bounds;
    FWindow.Move(bounds);
    RecordLine(L"bounds", BoundsText(bounds));
}

void View::SetVisible(bool visible)
{
    FVisible = visible;
    FWindow.SetVisible(visible);
    RecordLine(L"visible", visible ? L"1" : L"0");
}

// Recorded before the window is asked, so the request stands ahead of the got-focus line it leads
// to.
void View::MoveFocus(int reason)
{
    RecordLine(L"focus", L"reason=" + std::to_wstring(reason));
    FWindow.Focus();
}

void View::NotifyParentMoved()
{
    ++FMoves;
    RecordLine(L"moved");
}

void View::Close(bool askedByHost)
{
    if (FClosed)
        return;
    // Set before anything is torn down: destroying the window or releasing a handler may lead back
    // here, and the second call must return at once.
    FClosed = true;
    if (askedByHost)
        RecordLine(L"close");
    // Off the list before the window goes, so Find and BrowserProcessEnded no longer meet a view
    // that is closing.
    Forget(this);
    FWindow.Destroy();
    // Released last: letting go of a handler may run host code that calls in.
    const auto navigation = FNavigationCompleted.TakeAll();
    // Each TakeAll empties its list at once, while the handlers live on in these locals until the
    // function ends. By the first release all seven lists are already empty.
    const auto frames = FFrameNavigationCompleted.TakeAll();
    const auto titles = FTitleChanged.TakeAll();
    const auto got = FGotFocus.TakeAll();
    const auto lost = FLostFocus.TakeAll();
    const auto keys = FAcceleratorKeyPressed.TakeAll();
    const auto failures = FProcessFailed.TakeAll();
}

// The result tells only whether the load was queued; how the navigation went arrives with its
// event.
HRESULT View::Navigate(const std::wstring& url)
{
    RecordLine(L"navigate", url);
    return Load(url);
}

bool View::FollowLink()
{
    if (!Usable())
        return false;
    RecordLine(L"follow", GetScript().link);
    return SUCCEEDED(Load(GetScript().link));
}

// The address changes at once, but the old title stays until the first step runs, so a host that
// asks in between sees the new source with the old title.
HRESULT View::Load(const std::wstring& url)
{
    FSource = url;
    FWindow.Show(FSource, FTitle);
    const std::wstring title = GetScript().title.value_or(L"Test double: " + url);
    // With frames=2 the list has four steps: title, navigation, frame, frame. delayMs passes once,
    // before the title.
    Steps steps;
    steps.push_back([title](View& view) { view.ChangeTitle(title); });
    steps.push_back([](View& view) { view.CompleteNavigation(Event::NavigationCompleted); });
    for (unsigned i = 0; i < GetScript().frames; ++i)
        steps.push_back([](View& view) { view.CompleteNavigation(Event::FrameNavigationCompleted); });
    return Schedule(GetScript().delayMs, std::move(steps)) ? S_OK : E_FAIL;
}

template <class Handler>
HRESULT View::Add(Registrations<Handler>& registrations, Event event, Handler* handler, wv2::Token* token)
{
    // The order of the checks settles which error wins: a null handler, then a null token, then a
    // closed or dead view, then the script's refusal. The token is written on success only.
    if (!handler)
        return E_INVALIDARG;
    if (!token)
        return E_POINTER;
    if (!Usable())
        return kClosed;
    if (EventName(event) == GetScript().refusedEvent)
        return GetScript().refusedEventResult;
    token->value = registrations.Add(handler);
    RecordLine(L"add " + std::wstring(EventName(event)));
    return S_OK;
}

// An event other than FrameNavigationCompleted is treated as NavigationCompleted, and passed on as
// such, so the name recorded or refused matches the list used.
HRESULT View::AddHandler(Event event, wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                         wv2::Token* token)
{
    return event == Event::FrameNavigationCompleted
               ? Add(FFrameNavigationCompleted, event, handler, token)
               : Add(FNavigationCompleted, Event::NavigationCompleted, handler, token);
}

HRESULT View::AddHandler(wv2::ICoreWebView2DocumentTitleChangedEventHandler* handler, wv2::Token* token)
{
    return Add(FTitleChanged, Event::DocumentTitleChanged, handler, token);
}

HRESULT View::AddHandler(Event event, wv2::ICoreWebView2FocusChangedEventHandler* handler, wv2::Token* token)
{
    return event == Event::LostFocus ? Add(FLostFocus, event, handler, token)
                                     : Add(FGotFocus, Event::GotFocus, handler, token);
}

HRESULT View::AddHandler(wv2::ICoreWebView2AcceleratorKeyPressedEventHandler* handler, wv2::Token* token)
{
    return Add(FAcceleratorKeyPressed, Event::AcceleratorKeyPressed, handler, token);
}

HRESULT View::AddHandler(wv2::ICoreWebView2ProcessFailedEventHandler* handler, wv2::Token* token)
{
    return Add(FProcessFailed, Event::ProcessFailed, handler, token);
}

// A token is looked up in the list of its own event only: one from GotFocus passed with LostFocus
// gives E_INVALIDARG, as does one already removed. Neither leaves a line in the record.
HRESULT View::RemoveHandler(Event event, wv2::Token token)
{
    if (!Usable())
        return kClosed;
    bool removed = false;
    switch (event)
    {
    case Event::NavigationCompleted:
        removed = FNavigationCompleted.Remove(token.value);
        break;
    case Event::FrameNavigationCompleted:
        removed = FFrameNavigationCompleted.Remove(token.value);
        break;
    case Event::DocumentTitleChanged:
        removed = FTitleChanged.Remove(token.value);
        break;
    case Event::GotFocus:
        removed = FGotFocus.Remove(token.value);
        break;
    case Event::LostFocus:
        removed = FLostFocus.Remove(token.value);
        break;
    case Event::AcceleratorKeyPressed:
        removed = FAcceleratorKeyPressed.Remove(token.value);
        break;
    case Event::ProcessFailed:
        removed = FProcessFailed.Remove(token.value);
        break;
    }
    if (!removed)
        return E_INVALIDARG;
    RecordLine(L"remove " + std::wstring(EventName(event)));
    return S_OK;
}

// Goes through a step even for a single change, so the host's call returns first and a view closed
// meanwhile ignores it.
bool View::PostTitleChange(std::wstring title)
{
    Steps steps;
    steps.push_back([title = std::move(title)](View& view) { view.ChangeTitle(title); });
    return Schedule(0, std::move(steps));
}

bool View::PostNavigationCompleted(Event event)
{
    Steps steps;
    steps.push_back([event](View& view) { view.CompleteNavigation(event); });
    return Schedule(0, std::move(steps));
}

// Views are appended as they open, so searching from the back meets the newest first. The pointer
// carries no ownership and must not be kept past the view's close.
View* View::Find(HWND parent)
{
    const std::vector<View*>& views = openViews.Get();
    const auto found =
        std::find_if(views.rbegin(), views.rend(), [parent](View* v) { return v->FParent == parent; });
    return found == views.rend() ? nullptr : *found;
}

void View::RaiseFocusChanged(bool got)
{
    // The window posted this earlier; the view may have been closed or lost its browser since.
    if (!Usable())
        return;
    RecordLine(got ? L"got-focus" : L"lost-focus");
    const Ref<EmptyArgs> args = MakeObject<EmptyArgs>();
    Fire(got ? FGotFocus : FLostFocus, FController, args.get());
}

bool View::RaiseAcceleratorKey(const ViewWindow::KeyMessage& key)
{
    if (!Usable())
        return false;
    const Ref<AcceleratorKeyArgs> args =
        MakeObject<AcceleratorKeyArgs>(KindOf(key.message), key.virtualKey, key.lParam);
    Fire(FAcceleratorKeyPressed, FController, args.get());
    // Fire calls the handlers directly, so by now they have all had their say. The answer counts
    // even if one of them closed the view.
    const bool handled = args->Handled();
    // An autorepeat is a down of a key already down; every up has that bit set.
    const bool repeat = IsKeyDown(key.message) && ((static_cast<UINT32>(key.lParam) >> 30) & 1);
    // A down of key 0x74 with lParam 0x40000001 has bit 30 set and reads vk=74 repeat=1; its up
    // reads repeat=0.
    RecordLine(L"accelerator", L"kind=" + std::to_wstring(static_cast<int>(KindOf(key.message))) + L" vk=" +
                                   KeyText(key.virtualKey) + L" repeat=" + (repeat ? L"1" : L"0") +
                                   L" handled=" + (handled ? L"1" : L"0"));
    return handled;
}

// The view stays usable afterwards, so the host can navigate again. If a handler closes it during
// ProcessFailed, the title and the failed navigation are not raised.
bool View::FailRenderProcess()
{
    if (!Usable())
        return false;
    Steps steps;
    steps.push_back([](View& view) { view.RaiseProcessFailed(wv2::ProcessFailedKind::RenderProcessExited); });
    steps.push_back([](View& view) { view.ChangeTitle(kErrorPageTitle); });
    steps.push_back([](View& view) { view.CompleteNavigation(Event::NavigationCompleted, false); });
    return Schedule(0, std::move(steps));
}

void View::BrowserProcessEnded()
{
    // Held while they die: the host answers what their windows send as they
    // go, and may close or release a view meanwhile.
    std::vector<std::shared_ptr<View>> views;
    // A view whose last owner has let go stays listed until its destructor closes it; lock gives
    // null for it and it is skipped.
    for (View* view : openViews.Get())
        if (std::shared_ptr<View> held = view->weak_from_this().lock())
            views.push_back(std::move(held));
    // Walks the copy because a host that closes a view here changes the open list, which would
    // break a loop over it.
    for (const std::shared_ptr<View>& view : views)
        view->LoseBrowser();
}

bool View::AnyUsable()
{
    const std::vector<View*>& views = openViews.Get();
    return std::any_of(views.begin(), views.end(), [](const View* v) { return v->Usable(); });
}

void View::LoseBrowser()
{
    if (!Usable())
        return;
    // Set before the window is destroyed, so whatever that sets off already finds the view
    // unusable. The view stays listed until it is closed.
    FBrowserGone = true;
    FWindow.Destroy();
    // The runtime's word of the end is on its way once the process has gone:
    // it reaches the handlers registered then, even should the host close the
    // view or remove them before it arrives.
    PostTask(0, [view = weak_from_this(), handlers = FProcessFailed.Snapshot(),
                 sender = Ref<wv2::ICoreWebView2>(FSender)] {
        // A view still open gets its line in the record even without handlers; a closed one is
        // heard of only if handlers were registered when the process ended.
        const std::shared_ptr<View> alive = view.lock();
        if (alive && (!alive->FClosed || !handlers.empty()))
            alive->TellOfTheEnd(handlers, sender);
    });
}

// Calls the handlers directly instead of through Fire, which would skip them once the view is
// closed or they are removed.
void View::TellOfTheEnd(const std::vector<ProcessFailedHandlers::Entry>& handlers,
                        const Ref<wv2::ICoreWebView2>& sender)
{
    const wv2::ProcessFailedKind kind = wv2::ProcessFailedKind::BrowserProcessExited;
    RecordLine(L"process-failed", L"kind=" + std::to_wstring(static_cast<int>(kind)));
    if (!sender)
        return;
    const Ref<ProcessFailedArgs> args = MakeObject<ProcessFailedArgs>(kind);
    for (const auto& entry : handlers)
        entry.handler.get()->lpVtbl->Invoke(entry.handler.get(), sender.get(), args.get());
}

void View::RaiseProcessFailed(wv2::ProcessFailedKind kind)
{
    RecordLine(L"process-failed", L"kind=" + std::to_wstring(static_cast<int>(kind)));
    const Ref<ProcessFailedArgs> args = MakeObject<ProcessFailedArgs>(kind);
    Fire(FProcessFailed, FSender, args.get());
}

// Each step is a message of its own, as the runtime's events are, so the host
// runs its loop between them; only the first waits for the script's delay.
bool View::PostSteps(std::weak_ptr<View> view, std::shared_ptr<const Steps> steps, size_t next, UINT delayMs)
{
    // The weak pointer lets a view die with steps still queued. The list is shared, so passing it
    // on copies no steps; it must not be empty, as the step at `next` is taken unchecked.
    return PostTask(delayMs, [view, steps, next] {
        const std::shared_ptr<View> alive = view.lock();
        if (!alive || !alive->Usable())
            return;
        (*steps)[next](*alive);
        // Asked again because the step may have run a handler that closed the view. The strong
        // pointer above keeps the object valid until this check is done.
        if (next + 1 < steps->size() && alive->Usable())
            PostSteps(view, steps, next + 1, 0);
    });
}

// Needs a view owned by a shared_ptr, else the weak pointer is empty and the steps do nothing. The
// result covers the first message only.
bool View::Schedule(UINT delayMs, Steps steps)
{
    return PostSteps(weak_from_this(), std::make_shared<const Steps>(std::move(steps)), 0, delayMs);
}

void View::ChangeTitle(const std::wstring& title)
{
    // Stored before the event goes out: its arguments carry no title, so a handler has to ask the
    // view and must find the new one.
    FTitle = title;
    FWindow.Show(FSource, FTitle);
    const Ref<EmptyArgs> args = MakeObject<EmptyArgs>();
    Fire(FTitleChanged, FSender, args.get());
}

void View::CompleteNavigation(Event event, bool success)
{
    // Frames draw from the same counter as pages: a first load with one frame uses 1 for the page
    // and 2 for the frame.
    const Ref<NavigationArgs> args = MakeObject<NavigationArgs>(++FLastNavigationId, success);
    Fire(event == Event::FrameNavigationCompleted ? FFrameNavigationCompleted : FNavigationCompleted, FSender,
         args.get());
}

// Handlers may remove themselves or others, or close the view, while the
// event is going round: each gets the event only if still registered then.
template <class Handler, class Sender, class Args>
void View::Fire(Registrations<Handler>& registrations, Sender* sender, Args* args)
{
    if (!sender)
        return;
    // A handler may release the sender, which would leave the later handlers with a dead pointer;
    // this reference holds it until the round ends.
    const Ref<Sender> kept(sender);
    // Looping over a copy lets handlers add and remove freely. One added during the round waits
    // for the next event, and one that removes itself stays alive through its own call.
    for (const auto& entry : registrations.Snapshot())
    {
        if (FClosed)
            return;
        // Compares tokens, not handlers, so one handler added twice is called twice, and removing
        // one registration leaves the other.
        if (registrations.Contains(entry.token))
            entry.handler.get()->lpVtbl->Invoke(entry.handler.get(), kept.get(), args);
    }
}

// The parent comes right after the name, so a test can tell views apart: for parent 000A0B2C,
// SetBounds writes "bounds parent=000A0B2C 0,0,800,600".
void View::RecordLine(std::wstring_view what, std::wstring_view detail) const
{
    std::wstring line(what);
    line += L" parent=" + HandleText(FParent);
    if (!detail.empty())
        line.append(L" ").append(detail);
    Record(line);
}

} // namespace wv2fake
