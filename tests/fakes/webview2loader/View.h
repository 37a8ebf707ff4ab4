// One view as the host sees it through its controller and its ICoreWebView2,
// both of which share it: the window, what the host set, the page it shows
// and the handlers it added.
#pragma once
#include "ComSupport.h"
#include "Script.h"
#include "ViewWindow.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wv2fake
{

enum class Event
{
    NavigationCompleted,
    FrameNavigationCompleted,
    DocumentTitleChanged,
    GotFocus,
    LostFocus,
    AcceleratorKeyPressed,
    ProcessFailed,
};

// A token no registration has had before, in any view.
INT64 NewRegistrationToken() noexcept;

// The host's handlers for one event, under the tokens handed back for them.
template <class Handler>
class Registrations
{
public:
    struct Entry
    {
        INT64 token;
        HostRef<Handler> handler;
    };

    INT64 Add(Handler* handler)
    {
        const INT64 token = NewRegistrationToken();
        FEntries.push_back({token, HostRef<Handler>(handler)});
        return token;
    }
    // The handler is released after it has left the list, so a release that
    // calls back into the view finds the list in order.
    bool Remove(INT64 token)
    {
        const auto found = std::find_if(FEntries.begin(), FEntries.end(),
                                        [token](const Entry& e) { return e.token == token; });
        if (found == FEntries.end())
            return false;
        const Entry removed = std::move(*found);
        FEntries.erase(found);
        return true;
    }
    bool Contains(INT64 token) const
    {
        return std::any_of(FEntries.begin(), FEntries.end(),
                           [token](const Entry& e) { return e.token == token; });
    }
    std::vector<Entry> Snapshot() const { return FEntries; }
    std::vector<Entry> TakeAll() { return std::exchange(FEntries, {}); }

private:
    std::vector<Entry> FEntries;
};

class View : public std::enable_shared_from_this<View>
{
public:
    // A view with its window in `parent`, or null with the reason in `error`.
    static std::shared_ptr<View> Open(HWND parent, std::shared_ptr<const Script> script, HRESULT& error);

    View(HWND parent, std::shared_ptr<const Script> script);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    bool HasWindow() const noexcept { return FWindow.Handle() != nullptr; }
    HWND Window() const noexcept { return FWindow.Handle(); }
    // The parent was destroyed, and the view's window with it.
    bool ParentGone() const noexcept;
    bool Closed() const noexcept { return FClosed; }
    // Its browser process ended: the view is dead, though not yet closed.
    bool BrowserGone() const noexcept { return FBrowserGone; }
    // Neither closed nor dead: its methods work.
    bool Usable() const noexcept { return !FClosed && !FBrowserGone; }
    HWND Parent() const noexcept { return FParent; }
    const Script& GetScript() const noexcept { return *FScript; }

    void SetBounds(const RECT& bounds);
    RECT Bounds() const noexcept { return FBounds; }
    void SetVisible(bool visible);
    bool Visible() const noexcept { return FVisible; }
    void MoveFocus(int reason);
    void NotifyParentMoved();
    int MoveNotifications() const noexcept { return FMoves; }
    // Recorded only when the host asked; the final release closes silently.
    void Close(bool askedByHost);

    // The ICoreWebView2 and the controller that events name as their sender;
    // each detaches itself before it goes.
    void AttachSender(wv2::ICoreWebView2* sender) noexcept { FSender = sender; }
    void AttachController(wv2::ICoreWebView2Controller* controller) noexcept { FController = controller; }
    HRESULT Navigate(const std::wstring& url);
    const std::wstring& Source() const noexcept { return FSource; }
    const std::wstring& Title() const noexcept { return FTitle; }
    HRESULT AddHandler(Event event, wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                       wv2::Token* token);
    HRESULT AddHandler(wv2::ICoreWebView2DocumentTitleChangedEventHandler* handler, wv2::Token* token);
    HRESULT AddHandler(Event event, wv2::ICoreWebView2FocusChangedEventHandler* handler, wv2::Token* token);
    HRESULT AddHandler(wv2::ICoreWebView2AcceleratorKeyPressedEventHandler* handler, wv2::Token* token);
    HRESULT AddHandler(wv2::ICoreWebView2ProcessFailedEventHandler* handler, wv2::Token* token);
    HRESULT RemoveHandler(Event event, wv2::Token token);

    // Acting as the page shown in the view: the events are posted.
    bool PostTitleChange(std::wstring title);
    bool PostNavigationCompleted(Event event);
    // The user follows a link to the script's address: the page loads it as
    // a navigation of the host's loads a page. False for a view not usable.
    bool FollowLink();

    // Raised on the host's thread, from what the window saw on the view thread.
    void RaiseFocusChanged(bool got);
    bool RaiseAcceleratorKey(const ViewWindow::KeyMessage& key);

    // The render process ended: ProcessFailed, then the error page's title
    // and a failed navigation, all posted. False for a view that is not usable.
    bool FailRenderProcess();
    // The shared browser process ended: every usable view dies at once (its
    // window goes with the process) and hears of it through ProcessFailed.
    static void BrowserProcessEnded();
    static bool AnyUsable();

    // The newest open view whose parent is `parent`, or null.
    static View* Find(HWND parent);

private:
    using Step = std::function<void(View&)>;
    using Steps = std::vector<Step>;

    static bool PostSteps(std::weak_ptr<View> view, std::shared_ptr<const Steps> steps, size_t next,
                          UINT delayMs);
    bool Schedule(UINT delayMs, Steps steps);
    // The page at `url` loads: its title, its navigation, its frames.
    HRESULT Load(const std::wstring& url);
    void ChangeTitle(const std::wstring& title);
    void CompleteNavigation(Event event, bool success = true);
    using ProcessFailedHandlers = Registrations<wv2::ICoreWebView2ProcessFailedEventHandler>;
    void LoseBrowser();
    // The end of the browser process, to the handlers registered when it ended.
    void TellOfTheEnd(const std::vector<ProcessFailedHandlers::Entry>& handlers,
                      const Ref<wv2::ICoreWebView2>& sender);
    void RaiseProcessFailed(wv2::ProcessFailedKind kind);
    template <class Handler, class Sender, class Args>
    void Fire(Registrations<Handler>& registrations, Sender* sender, Args* args);
    template <class Handler>
    HRESULT Add(Registrations<Handler>& registrations, Event event, Handler* handler, wv2::Token* token);
    void RecordLine(std::wstring_view what, std::wstring_view detail = {}) const;

    HWND FParent;
    std::shared_ptr<const Script> FScript;
    RECT FBounds{};
    ViewWindow FWindow;
    bool FVisible = true;
    int FMoves = 0;
    bool FClosed = false;
    bool FBrowserGone = false;
    std::wstring FSource = L"about:blank";
    std::wstring FTitle;
    UINT64 FLastNavigationId = 0;
    wv2::ICoreWebView2* FSender = nullptr;
    wv2::ICoreWebView2Controller* FController = nullptr;
    Registrations<wv2::ICoreWebView2NavigationCompletedEventHandler> FNavigationCompleted;
    Registrations<wv2::ICoreWebView2NavigationCompletedEventHandler> FFrameNavigationCompleted;
    Registrations<wv2::ICoreWebView2DocumentTitleChangedEventHandler> FTitleChanged;
    Registrations<wv2::ICoreWebView2FocusChangedEventHandler> FGotFocus;
    Registrations<wv2::ICoreWebView2FocusChangedEventHandler> FLostFocus;
    Registrations<wv2::ICoreWebView2AcceleratorKeyPressedEventHandler> FAcceleratorKeyPressed;
    ProcessFailedHandlers FProcessFailed;
};

} // namespace wv2fake
