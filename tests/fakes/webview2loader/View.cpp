#include "View.h"

#include "Dispatcher.h"
#include "EventArgs.h"
#include "NeverDestroyed.h"
#include "Record.h"

namespace wv2fake
{

namespace
{
// Open views, oldest first, for the control functions that name a view by
// its parent window.
NeverDestroyed<std::vector<View*>> openViews;
std::atomic<INT64> lastToken{0};

void Forget(View* view)
{
    std::vector<View*>& views = openViews.Get();
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

RECT InitialBounds(HWND parent)
{
    RECT client{};
    if (parent != HWND_MESSAGE)
        GetClientRect(parent, &client);
    return client;
}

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
    }
    return L"";
}

std::wstring BoundsText(const RECT& r)
{
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
}
} // namespace

INT64 NewRegistrationToken() noexcept
{
    return ++lastToken;
}

View::View(HWND parent, std::shared_ptr<const Script> script)
    : FParent(parent), FScript(std::move(script)), FBounds(InitialBounds(parent)), FWindow(parent, FBounds)
{
    openViews.Get().push_back(this);
}

View::~View()
{
    Close(false);
}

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
    FClosed = true;
    if (askedByHost)
        RecordLine(L"close");
    Forget(this);
    FWindow.Destroy();
    // Released last: letting go of a handler may run host code that calls in.
    const auto navigation = FNavigationCompleted.TakeAll();
    const auto frames = FFrameNavigationCompleted.TakeAll();
    const auto titles = FTitleChanged.TakeAll();
}

HRESULT View::Navigate(const std::wstring& url)
{
    FSource = url;
    RecordLine(L"navigate", url);
    FWindow.Show(FSource, FTitle);
    const std::wstring title = GetScript().title.value_or(L"Test double: " + url);
    Steps steps;
    steps.push_back([title](View& view) { view.ChangeTitle(title); });
    steps.push_back([](View& view) { view.CompleteNavigation(Event::NavigationCompleted); });
    for (unsigned i = 0; i < GetScript().frames; ++i)
        steps.push_back([](View& view) { view.CompleteNavigation(Event::FrameNavigationCompleted); });
    return Schedule(GetScript().delayMs, std::move(steps)) ? S_OK : E_FAIL;
}

HRESULT View::AddHandler(Event event, wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                         wv2::Token* token)
{
    if (!handler)
        return E_INVALIDARG;
    if (!token)
        return E_POINTER;
    if (FClosed)
        return kClosed;
    auto& registrations =
        event == Event::FrameNavigationCompleted ? FFrameNavigationCompleted : FNavigationCompleted;
    token->value = registrations.Add(handler);
    RecordLine(L"add " + std::wstring(EventName(event)));
    return S_OK;
}

HRESULT View::AddHandler(wv2::ICoreWebView2DocumentTitleChangedEventHandler* handler, wv2::Token* token)
{
    if (!handler)
        return E_INVALIDARG;
    if (!token)
        return E_POINTER;
    if (FClosed)
        return kClosed;
    token->value = FTitleChanged.Add(handler);
    RecordLine(L"add " + std::wstring(EventName(Event::DocumentTitleChanged)));
    return S_OK;
}

HRESULT View::RemoveHandler(Event event, wv2::Token token)
{
    if (FClosed)
        return kClosed;
    bool removed = false;
    if (event == Event::DocumentTitleChanged)
        removed = FTitleChanged.Remove(token.value);
    else if (event == Event::FrameNavigationCompleted)
        removed = FFrameNavigationCompleted.Remove(token.value);
    else
        removed = FNavigationCompleted.Remove(token.value);
    if (!removed)
        return E_INVALIDARG;
    RecordLine(L"remove " + std::wstring(EventName(event)));
    return S_OK;
}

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

View* View::Find(HWND parent)
{
    const std::vector<View*>& views = openViews.Get();
    const auto found =
        std::find_if(views.rbegin(), views.rend(), [parent](View* v) { return v->FParent == parent; });
    return found == views.rend() ? nullptr : *found;
}

void View::DestroyWindowsOfThisThread()
{
    for (View* view : openViews.Get())
        if (view->FWindow.Handle() &&
            GetWindowThreadProcessId(view->FWindow.Handle(), nullptr) == GetCurrentThreadId())
            view->FWindow.Destroy();
}

// Each step is a message of its own, as the runtime's events are, so the host
// runs its loop between them; only the first waits for the script's delay.
bool View::PostSteps(std::weak_ptr<View> view, std::shared_ptr<const Steps> steps, size_t next, UINT delayMs)
{
    return PostTask(delayMs, [view, steps, next] {
        const std::shared_ptr<View> alive = view.lock();
        if (!alive || alive->FClosed)
            return;
        (*steps)[next](*alive);
        if (next + 1 < steps->size() && !alive->FClosed)
            PostSteps(view, steps, next + 1, 0);
    });
}

bool View::Schedule(UINT delayMs, Steps steps)
{
    return PostSteps(weak_from_this(), std::make_shared<const Steps>(std::move(steps)), 0, delayMs);
}

void View::ChangeTitle(const std::wstring& title)
{
    FTitle = title;
    FWindow.Show(FSource, FTitle);
    const Ref<TitleChangedArgs> args = MakeObject<TitleChangedArgs>();
    Fire(FTitleChanged, args.get());
}

void View::CompleteNavigation(Event event)
{
    const Ref<NavigationArgs> args = MakeObject<NavigationArgs>(++FLastNavigationId);
    Fire(event == Event::FrameNavigationCompleted ? FFrameNavigationCompleted : FNavigationCompleted,
         args.get());
}

// Handlers may remove themselves or others, or close the view, while the
// event is going round: each gets the event only if still registered then.
template <class Handler, class Args>
void View::Fire(Registrations<Handler>& registrations, Args* args)
{
    if (!FSender)
        return;
    const Ref<wv2::ICoreWebView2> sender(FSender);
    for (const auto& entry : registrations.Snapshot())
    {
        if (FClosed)
            return;
        if (registrations.Contains(entry.token))
            entry.handler.get()->lpVtbl->Invoke(entry.handler.get(), sender.get(), args);
    }
}

void View::RecordLine(std::wstring_view what, std::wstring_view detail) const
{
    std::wstring line(what);
    line += L" parent=" + HandleText(FParent);
    if (!detail.empty())
        line.append(L" ").append(detail);
    Record(line);
}

} // namespace wv2fake
