// The benchmark's yardstick: the raw Win32 and WebView2 work the program does,
// with none of our layers. A maximised MDI frame with the same toolbar (same
// images, same command ids, tooltips), an MDI client, and browser windows
// that each host one controller from the loader library beside the
// executable, at the program's place and size, following the document title;
// the toolbar's buttons send the same MDI tile, cascade and minimise requests.
// scripts/bench drives it exactly as it drives the program. It loads the
// loader library without the checks the program makes first, unless asked to
// (CheckAndLoad).
#include "../src/webview/WebView2.h"
#include "../src/webview/uWVRuntimeInfo.h"
#include "resource.h"

#include <commctrl.h>
#include <winver.h>
#include <wrl/client.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

using Microsoft::WRL::ComPtr;

namespace
{
constexpr wchar_t FrameClass[] = L"ZafirelBaselineFrame";
constexpr wchar_t ChildClass[] = L"ZafirelBaselineChild";
constexpr wchar_t HostClass[] = L"ZafirelBaselineHost";
constexpr wchar_t FirstPage[] = L"https://octocat.github.io/Spoon-Knife/index.html";
constexpr wchar_t LaterPage[] = L"https://www.google.es/";
constexpr int FirstCommand = 100; // the program's toolbar numbers its buttons from here
constexpr int ToolbarHeight = 30;

// The values follow the position in Buttons, counting the separators: entry 6 is Cascada, so its
// id is 100 + 6 = 106. The odd numbers belong to the separators and are never used as commands.
enum Command
{
    New = FirstCommand,
    Horizontal = FirstCommand + 2,
    Vertical = FirstCommand + 4,
    Cascada = FirstCommand + 6,
    Minimizar = FirstCommand + 8,
};

struct ButtonDesign
{
    int Image; // -1 for a separator
    const wchar_t* Tip;
};
// An entry's index gives its command id in CreateToolbar and is recovered from the id in
// TooltipText. Inserting or removing an entry shifts every id after it, so Command must change
// with it.
constexpr std::array<ButtonDesign, 10> Buttons{{{6, L"New"},
                                                {-1, nullptr},
                                                {15, L"Horizontal"},
                                                {-1, nullptr},
                                                {16, L"Vertical"},
                                                {-1, nullptr},
                                                {17, L"Cascada"},
                                                {-1, nullptr},
                                                {10, L"Minimizar"},
                                                {-1, nullptr}}};

// One COM handler object around a callable: the completion and event handlers.
template <class Interface, class... Args>
class Handler final : public Interface
{
public:
    explicit Handler(std::function<HRESULT(Args...)> body) : FBody(std::move(body)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // The answer is written even when the interface is unknown: COM callers expect a null
        // pointer along with E_NOINTERFACE.
        if (!object)
            return E_POINTER;
        *object = iid == __uuidof(IUnknown) || iid == __uuidof(Interface) ? this : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // A plain counter, not an interlocked one: references must be taken and dropped on one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++FCount; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because FCount no longer exists once the object has deleted
        // itself.
        const ULONG count = --FCount;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return FBody(args...); }

private:
    // The new object starts with its creator's reference, which MakeHandler passes to the ComPtr
    // without adding another.
    ULONG FCount = 1;
    std::function<HRESULT(Args...)> FBody;
};

// type_identity_t keeps the parameter out of template deduction, so a lambda converts to
// std::function, and the interface and its argument types must be spelled out at each call. They
// have to match the interface's Invoke exactly, or Handler stays abstract.
template <class Interface, class... Args>
ComPtr<Interface> MakeHandler(std::type_identity_t<std::function<HRESULT(Args...)>> body)
{
    // Not Attach: MinGW-w64's adds a reference, and the handler would never go.
    ComPtr<Interface> handler;
    *handler.GetAddressOf() = new Handler<Interface, Args...>(std::move(body));
    return handler;
}

// Owns one loaded module and unloads it when destroyed, so pointers obtained from Entry must not
// be called after that. Copying is barred because two owners would free the same handle twice. A
// failed load is not reported here: it shows as a null result from Entry.
class Library
{
public:
    explicit Library(const std::wstring& path) : FModule(LoadLibraryW(path.c_str())) {}
    ~Library()
    {
        if (FModule)
            FreeLibrary(FModule);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    FARPROC Entry(const char* name) const { return FModule ? GetProcAddress(FModule, name) : nullptr; }

private:
    HMODULE FModule;
};

// Owns the toolbar's images. The toolbar is only given the handle and does not destroy it, so this
// object has to outlive the toolbar's use of it.
class ImageList
{
public:
    ImageList() = default;
    ~ImageList()
    {
        if (FList)
            ImageList_Destroy(FList);
    }
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    // To be called once per object: it overwrites FList without destroying an earlier list.
    void Load(HINSTANCE instance);
    HIMAGELIST Get() const { return FList; }

private:
    HIMAGELIST FList = nullptr;
};

void ImageList::Load(HINSTANCE instance)
{
    // Room for 18 images of 16 x 16 from the start, so adding the whole strip (18 * 16 = 288
    // pixels wide) need not grow the list.
    FList = ImageList_Create(TOOLBAR_IMAGE_SIZE, TOOLBAR_IMAGE_SIZE, ILC_COLOR32 | ILC_MASK,
                             TOOLBAR_IMAGE_COUNT, 0);
    HBITMAP colour = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_TOOLBAR));
    HBITMAP mask = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_TOOLBAR_MASK));
    // ImageList_Add cuts the strip into images by the list's width and copies the pixels, which is
    // why both bitmaps can be deleted below. If either is missing, the list stays empty and the
    // toolbar still gets it.
    if (FList && colour && mask)
        ImageList_Add(FList, colour, mask);
    if (colour)
        DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
}

// The state of the one frame. It lives in wWinMain's scope, while the frame's user data and the
// environment's completion handler keep plain references to it, so it must last until the message
// loop has ended.
struct App
{
    HINSTANCE Instance = nullptr;
    HWND Frame = nullptr;
    HWND Client = nullptr;
    HWND Toolbar = nullptr;
    ImageList Images;
    ComPtr<ICoreWebView2Environment> Environment;
    // Set by the first CreateWebView, before its controller has arrived, so a creation that fails
    // still uses up the first page.
    bool FirstOpened = false;
};

// A browser window's state; the window owns it and frees it when destroyed.
struct Child
{
    HWND Window = nullptr;
    HWND Host = nullptr;
    ComPtr<ICoreWebView2Controller> Controller;
    ComPtr<ICoreWebView2> WebView;
    // One token for each registration made in WebViewCreated, handed back in ReleaseWebView. Frame
    // is the token for completed navigations of frames inside the page, not a window.
    EventRegistrationToken Title{}, Navigation{}, Frame{}, Failed{}, GotFocus{}, LostFocus{}, Key{};
    // Cleared when the window goes, so a late completion finds nothing.
    std::shared_ptr<Child*> Link = std::make_shared<Child*>(this);
};

App* AppOf(HWND frame)
{
    return reinterpret_cast<App*>(GetWindowLongPtrW(frame, GWLP_USERDATA));
}

// Null until ChildCreated has stored the pointer and again from WM_NCDESTROY on, so callers test
// it. The handle must be that of a browser window: HostProc passes its parent, not itself.
Child* ChildOf(HWND wnd)
{
    return reinterpret_cast<Child*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // The result has no trailing backslash, so callers add their own: C:\\Bench\\baseline.exe
    // gives C:\\Bench.
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Makes the web view fill the host window. Before the controller exists this does nothing, and
// WebViewCreated calls it again once there is one.
void ResizeWebView(Child& child)
{
    RECT bounds{};
    GetClientRect(child.Host, &bounds);
    if (child.Controller)
        child.Controller->put_Bounds(bounds);
}

void ShowTitle(Child& child)
{
    LPWSTR title = nullptr;
    if (child.WebView && SUCCEEDED(child.WebView->get_DocumentTitle(&title)) && title)
    {
        SetWindowTextW(child.Window, title);
        // The runtime allocates the title and leaves it to the caller to free.
        CoTaskMemFree(title);
    }
}

// Second half of CreateWebView, run when the controller arrives: it keeps the controller,
// registers the handlers, sets the size and only then navigates, so that the first page's events
// are not missed.
void WebViewCreated(Child& child, ICoreWebView2Controller* controller, const wchar_t* page)
{
    child.Controller = controller;
    // The controller is already stored at this point, so the window still closes it in
    // ReleaseWebView even though it has no page.
    if (FAILED(controller->get_CoreWebView2(&child.WebView)))
        return;
    // The handlers hold the shared cell and not the Child: they can outlive the window, and the
    // cell then reads null instead of pointing at freed memory.
    std::shared_ptr<Child*> link = child.Link;
    auto title = MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>(
        [link](ICoreWebView2*, IUnknown*) {
            if (*link)
                ShowTitle(**link);
            return S_OK;
        });
    auto frameDone = MakeHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationCompletedEventArgs*>(
        [link](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
            if (*link)
                ShowTitle(**link);
            return S_OK;
        });
    // The page's own completion changes nothing here. The caption follows the title-changed event
    // and the completions of inner frames.
    auto pageDone = MakeHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                ICoreWebView2NavigationCompletedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { return S_OK; });
    child.WebView->add_DocumentTitleChanged(title.Get(), &child.Title);
    child.WebView->add_NavigationCompleted(pageDone.Get(), &child.Navigation);
    child.WebView->add_FrameNavigationCompleted(frameDone.Get(), &child.Frame);
    // The program's browser also hears of its processes, of the focus and of the keys.
    auto failed = MakeHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) { return S_OK; });
    // One object serves both focus events. Each registration takes its own reference and returns
    // its own token, so both have to be removed.
    auto focus = MakeHandler<ICoreWebView2FocusChangedEventHandler, ICoreWebView2Controller*, IUnknown*>(
        [](ICoreWebView2Controller*, IUnknown*) { return S_OK; });
    auto key = MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                           ICoreWebView2AcceleratorKeyPressedEventArgs*>(
        [](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*) { return S_OK; });
    child.WebView->add_ProcessFailed(failed.Get(), &child.Failed);
    controller->add_GotFocus(focus.Get(), &child.GotFocus);
    controller->add_LostFocus(focus.Get(), &child.LostFocus);
    controller->add_AcceleratorKeyPressed(key.Get(), &child.Key);
    // Sizes the host received while the controller was being created were dropped by
    // ResizeWebView, so the current one is applied now.
    ResizeWebView(child);
    child.WebView->Navigate(page);
}

// Starts the creation and returns at once; the controller comes later, through the message loop.
// The page is chosen here rather than on arrival, so the order in which windows open decides which
// gets FirstPage.
void CreateWebView(Child& child, App& app)
{
    const wchar_t* page = app.FirstOpened ? LaterPage : FirstPage;
    app.FirstOpened = true;
    std::shared_ptr<Child*> link = child.Link;
    auto done = MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                            ICoreWebView2Controller*>(
        [link, page](HRESULT result, ICoreWebView2Controller* controller) {
            // The window may have been closed while the controller was being made; the cell is
            // then null and the controller is not taken up.
            if (*link && SUCCEEDED(result) && controller)
                WebViewCreated(**link, controller, page);
            return S_OK;
        });
    app.Environment->CreateCoreWebView2Controller(child.Host, done.Get());
}

// The cell is cleared first, so a handler that runs during the steps below, or afterwards, finds
// no window. The handlers are removed while the objects are still held, and Close ends the web
// view before the last references go.
void ReleaseWebView(Child& child)
{
    *child.Link = nullptr;
    if (child.WebView)
    {
        child.WebView->remove_DocumentTitleChanged(child.Title);
        child.WebView->remove_NavigationCompleted(child.Navigation);
        child.WebView->remove_FrameNavigationCompleted(child.Frame);
        child.WebView->remove_ProcessFailed(child.Failed);
    }
    if (child.Controller)
    {
        child.Controller->remove_GotFocus(child.GotFocus);
        child.Controller->remove_LostFocus(child.LostFocus);
        child.Controller->remove_AcceleratorKeyPressed(child.Key);
        child.Controller->Close();
    }
    child.WebView.Reset();
    child.Controller.Reset();
}

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    // The web view follows the host's size, not the browser window's. While ChildCreated is still
    // making the host, the parent has no Child yet, so a WM_SIZE from that moment is only passed
    // on.
    if (msg == WM_SIZE)
        if (Child* child = ChildOf(GetParent(wnd)))
            ResizeWebView(*child);
    return DefWindowProcW(wnd, msg, wparam, lparam);
}

LRESULT ChildCreated(HWND wnd)
{
    auto child = std::make_unique<Child>();
    child->Window = wnd;
    RECT client{};
    GetClientRect(wnd, &client);
    child->Host =
        CreateWindowExW(0, HostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                        client.bottom, wnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    Child* owned = child.release(); // from here the window owns it
    // Stored before CreateWebView and before the window gets further messages, since ChildProc and
    // HostProc reach the state only through this slot.
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owned));
    // The browser window's parent is the MDI client, and the client's parent is the frame, whose
    // user data holds the App.
    CreateWebView(*owned, *AppOf(GetParent(GetParent(wnd))));
    return 0;
}

// Cases that break still reach DefMDIChildProcW at the end. It needs WM_SIZE and WM_MOVE among
// others to keep the MDI client's scroll bars and maximised state right, so they must not return
// early.
LRESULT CALLBACK ChildProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    Child* child = ChildOf(wnd);
    switch (msg)
    {
    case WM_CREATE:
        return ChildCreated(wnd);
    case WM_SIZE:
        // Only the host is moved; its own WM_SIZE then resizes the web view. A minimised window
        // leaves the host at its last size, so the page is not laid out again for an icon.
        if (child && wparam != SIZE_MINIMIZED)
            MoveWindow(child->Host, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        break;
    case WM_MOVE:
    case WM_MOVING:
        // The web view is not told when a window above it moves, and it needs the new position to
        // place popups such as drop-down lists.
        if (child && child->Controller)
            child->Controller->NotifyParentWindowPositionChanged();
        break;
    // A parent gets WM_DESTROY before its child windows are destroyed, so the controller is closed
    // while its host still exists.
    case WM_DESTROY:
        if (child)
            ReleaseWebView(*child);
        break;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message. The slot is emptied before the delete so that nothing
        // reached through DefMDIChildProcW can find the freed Child.
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        delete child; // the window owned it
        break;
    default:
        break;
    }
    return DefMDIChildProcW(wnd, msg, wparam, lparam);
}

void OpenChild(App& app)
{
    // The size wanted for the client area. AdjustWindowRectEx moves the left and top edges below
    // zero, so the outer size is the difference of the edges: with 8-pixel side borders, 669 -
    // (-8) = 677 wide.
    RECT outer{0, 0, 661, 331};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_MDICHILD);
    MDICREATESTRUCTW create{};
    create.szClass = ChildClass;
    create.szTitle = L"Velta de Zafirel";
    create.hOwner = app.Instance;
    create.x = 305;
    create.y = 162;
    create.cx = outer.right - outer.left;
    create.cy = outer.bottom - outer.top;
    create.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // WM_MDICREATE is sent, not posted: ChildCreated has run and asked for the controller by the
    // time this returns.
    SendMessageW(app.Client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create));
}

void MinimiseAll(const App& app)
{
    for (HWND child = GetWindow(app.Client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ShowWindow(child, SW_MINIMIZE);
}

void RunCommand(App& app, int id)
{
    switch (id)
    {
    case New:
        OpenChild(app);
        break;
    case Horizontal:
        SendMessageW(app.Client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
        break;
    case Vertical:
        SendMessageW(app.Client, WM_MDITILE, MDITILE_VERTICAL, 0);
        break;
    case Cascada:
        SendMessageW(app.Client, WM_MDICASCADE, 0, 0);
        break;
    case Minimizar:
        MinimiseAll(app);
        break;
    default:
        break;
    }
}

HWND CreateToolbar(App& app, HWND frame)
{
    // The CCS_ flags stop the toolbar from placing and sizing itself; it starts with no width, and
    // the frame's WM_SIZE gives it one.
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN |
                                   CCS_NORESIZE | CCS_NODIVIDER,
                               0, 0, 0, ToolbarHeight, frame, nullptr, app.Instance, nullptr);
    // A toolbar made with CreateWindowExW has to be told the structure size before any button is
    // added.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    app.Images.Load(app.Instance);
    SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(app.Images.Get()));
    SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(23, 22));
    SendMessageW(bar, TB_SETINDENT, 5, 0);
    std::array<TBBUTTON, Buttons.size()> buttons{};
    for (size_t i = 0; i < Buttons.size(); ++i)
    {
        const bool separator = Buttons[i].Image < 0;
        // Separators take a number too, which keeps id - FirstCommand equal to the index in
        // Buttons.
        buttons[i].idCommand = FirstCommand + static_cast<int>(i);
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = separator ? BTNS_SEP : BTNS_BUTTON;
        // For a separator this field is its width in pixels, not an image index.
        buttons[i].iBitmap = separator ? 8 : Buttons[i].Image;
        buttons[i].iString = -1;
    }
    SendMessageW(bar, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    return bar;
}

LRESULT FrameCreated(HWND frame, const CREATESTRUCTW& create)
{
    auto* app = static_cast<App*>(create.lpCreateParams);
    // Stored before the toolbar and the client are made, so that messages they send the frame
    // during their creation already find the App.
    SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
    app->Frame = frame;
    app->Toolbar = CreateToolbar(*app, frame);
    // The client numbers its windows from 1100 upwards, clear of the toolbar's ids 100 to 109.
    // There is no window menu.
    CLIENTCREATESTRUCT client{nullptr, FirstCommand + 1000};
    app->Client = CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 0,
                                  0, frame, nullptr, app->Instance, &client);
    // As the program does: its scroll bars would be drawn until the client first looks at its children.
    ShowScrollBar(app->Client, SB_BOTH, FALSE);
    return 0;
}

LRESULT TooltipText(NMHDR& header)
{
    auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
    // The arithmetic is unsigned: id 104 gives index 4, Vertical, while an id below 100 wraps to a
    // huge value and fails the range test below.
    const size_t index = header.idFrom - FirstCommand;
    if (index < Buttons.size() && Buttons[index].Tip)
        lstrcpynW(info.szText, Buttons[index].Tip, static_cast<int>(std::size(info.szText)));
    info.lpszText = info.szText;
    return 0;
}

LRESULT CALLBACK FrameProc(HWND frame, UINT msg, WPARAM wparam, LPARAM lparam)
{
    App* app = AppOf(frame);
    // Some messages, WM_NCCREATE among them, arrive before WM_CREATE has stored the App, when
    // there is no client to name either.
    if (!app && msg != WM_CREATE)
        return DefFrameProcW(frame, nullptr, msg, wparam, lparam);
    switch (msg)
    {
    case WM_CREATE:
        return FrameCreated(frame, *reinterpret_cast<CREATESTRUCTW*>(lparam));
    case WM_SIZE:
        MoveWindow(app->Toolbar, 0, 0, LOWORD(lparam), ToolbarHeight, TRUE);
        MoveWindow(app->Client, 0, ToolbarHeight, LOWORD(lparam), HIWORD(lparam) - ToolbarHeight, TRUE);
        // Not passed on: DefFrameProcW would stretch the MDI client over the whole frame, toolbar
        // included.
        return 0;
    case WM_COMMAND:
        // Only the toolbar's own commands are taken; others go to DefFrameProcW, which handles
        // those meant for the MDI windows.
        if (reinterpret_cast<HWND>(lparam) == app->Toolbar)
        {
            RunCommand(*app, LOWORD(wparam));
            return 0;
        }
        break;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lparam)->code == TTN_GETDISPINFOW)
            return TooltipText(*reinterpret_cast<NMHDR*>(lparam));
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefFrameProcW(frame, app->Client, msg, wparam, lparam);
}

void RegisterClasses(HINSTANCE instance)
{
    WNDCLASSEXW frame{};
    frame.cbSize = sizeof frame;
    frame.lpfnWndProc = FrameProc;
    frame.hInstance = instance;
    frame.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APPICON));
    frame.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index is given plus one, so that index 0 is not mistaken for no brush.
    frame.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    frame.lpszClassName = FrameClass;
    RegisterClassExW(&frame);
    WNDCLASSEXW child = frame;
    child.lpfnWndProc = ChildProc;
    child.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    child.lpszClassName = ChildClass;
    RegisterClassExW(&child);
    // Copied from the frame's class, so the host keeps its workspace-coloured background until the
    // web view covers it.
    WNDCLASSEXW host = frame;
    host.lpfnWndProc = HostProc;
    host.hIcon = nullptr;
    host.lpszClassName = HostClass;
    RegisterClassExW(&host);
}

// True means only that the request was accepted. The environment arrives later, through the
// message loop, and its handler opens the first browser window; if it fails, the frame stays
// empty. False also covers a library that did not load, since Entry then gives null.
bool RequestEnvironment(App& app, const Library& loader)
{
    auto create = reinterpret_cast<PFN_CreateCoreWebView2EnvironmentWithOptions>(
        reinterpret_cast<void*>(loader.Entry(CreateCoreWebView2EnvironmentWithOptionsName)));
    if (!create)
        return false;
    auto done =
        MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                    ICoreWebView2Environment*>([&app](HRESULT result, ICoreWebView2Environment* environment) {
            if (SUCCEEDED(result) && environment)
            {
                // Stored before OpenChild, which runs straight through to CreateWebView and uses
                // it there.
                app.Environment = environment;
                OpenChild(app);
            }
            return S_OK;
        });
    const std::wstring profile = ExecutableFolder() + L"\\CustomCache";
    return SUCCEEDED(create(nullptr, profile.c_str(), nullptr, done.Get()));
}

// The checks the program makes before it loads the library, as a bare program
// writes them: made only with ZAFIREL_BASELINE_CHECKS set (scripts/bench sets
// it with ZAFIREL_BENCH_BASELINE_CHECKS=1), so that the start can be compared
// with and without them.
bool ChecksAsked()
{
    wchar_t value[2] = {};
    // The buffer holds one character and the terminator. An unset variable returns 0 and a longer
    // value returns the size it needs, 3 or more for "10", so exactly "1" passes.
    return GetEnvironmentVariableW(L"ZAFIREL_BASELINE_CHECKS", value, 2) == 1 && value[0] == L'1';
}

bool RuntimeRegisteredIn(HKEY root, REGSAM view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wv::RuntimeClientKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return false;
    wchar_t version[64] = {};
    // The last character is held back from the query (128 - 2 = 126 bytes), so the text stays
    // terminated even if the stored value is not.
    DWORD bytes = sizeof version - sizeof(wchar_t);
    DWORD type = 0;
    const bool found = RegQueryValueExW(key, L"pv", nullptr, &type, reinterpret_cast<BYTE*>(version),
                                        &bytes) == ERROR_SUCCESS &&
                       type == REG_SZ && version[0];
    RegCloseKey(key);
    return found;
}

// Reads only the first 64 KB and expects the PE header within it; a file whose header lies further
// on is refused.
bool IsX86Library(const std::wstring& path)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string head(64 * 1024, '\0');
    DWORD read = 0;
    const bool ok = ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &read, nullptr);
    CloseHandle(file);
    IMAGE_DOS_HEADER dos{};
    if (!ok || read < sizeof dos || head.compare(0, 2, "MZ") != 0)
        return false;
    std::memcpy(&dos, head.data(), sizeof dos);
    IMAGE_FILE_HEADER image{};
    // Skips the four signature bytes: with e_lfanew 128 the file header starts at 132 and needs
    // 152 bytes read.
    const size_t at = static_cast<size_t>(dos.e_lfanew) + sizeof(DWORD);
    // The order matters: a zero or negative offset is refused first, then one past the bytes read,
    // and only then is the signature compared. Its length is given because the text contains zero
    // bytes.
    if (dos.e_lfanew <= 0 || at + sizeof image > read ||
        head.compare(at - sizeof(DWORD), 4, "PE\0\0", 4) != 0)
        return false;
    std::memcpy(&image, head.data() + at, sizeof image);
    return image.Machine == IMAGE_FILE_MACHINE_I386;
}

bool VersionAccepted(const std::wstring& path)
{
    DWORD ignored = 0;
    std::string data(GetFileVersionInfoSizeW(path.c_str(), &ignored), '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (data.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        length < sizeof *info)
        return false;
    // Each half packs two numbers, the high word first: this accepts 1.0.1020.30 and anything
    // later, and refuses 1.0.1020.29.
    return info->dwFileVersionMS > MAKELONG(0, 1) ||
           (info->dwFileVersionMS == MAKELONG(0, 1) && info->dwFileVersionLS >= MAKELONG(30, 1020));
}

bool LibraryChecked(const std::wstring& path)
{
    // A missing file is refused here as well: GetFileAttributesW then returns a value with every
    // bit set, the directory bit included. Any failure skips the checks after it.
    return (RuntimeRegisteredIn(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY) ||
            RuntimeRegisteredIn(HKEY_CURRENT_USER, 0)) &&
           !(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) && IsX86Library(path) &&
           VersionAccepted(path);
}

// The checks and the load with the executable's folder the current directory, as the program makes them.
std::unique_ptr<Library> CheckAndLoad(const std::wstring& path)
{
    // Null is returned only when the checks refuse. A load that fails still gives a Library, one
    // whose Entry finds nothing.
    if (!ChecksAsked())
        return std::make_unique<Library>(path);
    wchar_t saved[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(ExecutableFolder().c_str());
    std::unique_ptr<Library> loader = LibraryChecked(path) ? std::make_unique<Library>(path) : nullptr;
    // Put back whether or not the library was accepted.
    SetCurrentDirectoryW(saved);
    return loader;
}

int MessageLoop(const App& app)
{
    MSG msg;
    // Stops at WM_QUIT (0) and also on an error (-1), which a plain truth test would take for a
    // message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        // MDI keys such as Ctrl+F6 are tried first; one that was carried out must not also be
        // dispatched as a key.
        if (TranslateMDISysAccel(app.Client, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Gives this thread the single-threaded COM apartment that WebView2 requires; it must come
    // before the environment is requested.
    if (FAILED(OleInitialize(nullptr)))
        return 1;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    int result = 1;
    if (std::unique_ptr<Library> loader = CheckAndLoad(ExecutableFolder() + L"\\WebView2Loader.dll"))
    {
        App app;
        app.Instance = instance;
        RegisterClasses(instance);
        CreateWindowExW(0, FrameClass, L"Zafirel baseline", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 465, 133,
                        630, 350, nullptr, nullptr, instance, &app);
        // WM_CREATE runs inside CreateWindowExW, so Frame is already set if the window was made.
        // The frame is shown only once the request has been accepted; otherwise the result stays
        // 1.
        if (app.Frame && RequestEnvironment(app, *loader))
        {
            ShowWindow(app.Frame, SW_SHOWMAXIMIZED);
            UpdateWindow(app.Frame);
            result = MessageLoop(app);
        }
        // Released while the loader library is still loaded and COM is still initialised; both end
        // below.
        app.Environment.Reset();
    }
    OleUninitialize();
    return result;
}
