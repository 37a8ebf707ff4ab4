// What a test can ask of the WebView2 loader's test double besides the
// loader's own exports (see tests/fakes/webview2loader/WV2FakeControl.h).
#pragma once
#include "../fakes/webview2loader/WV2FakeControl.h"

#include <string>

namespace testing_support
{

class FakeRuntime
{
public:
    // The double beside the test executable, loaded now if it is not yet.
    FakeRuntime();
    ~FakeRuntime();
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    bool Loaded() const { return FModule != nullptr; }
    void SetScript(const std::wstring& script) const;
    std::wstring Record() const;
    void ClearRecord() const;
    long LiveObjects() const;
    int PendingRequests() const;
    bool SetDocumentTitle(HWND parent, const std::wstring& title) const;
    bool CompleteFrameNavigation(HWND parent) const;
    bool CompleteNavigation(HWND parent) const;
    int MoveNotifications(HWND parent) const;
    bool GetBounds(HWND parent, RECT& bounds) const;
    int IsVisible(HWND parent) const;
    // The view's window, a window of the double's own thread; null when none.
    HWND ViewWindow(HWND parent) const;
    // Ends the browser process (every view) or one view's render process.
    bool FailBrowserProcess() const;
    bool FailRenderProcess(HWND parent) const;
    // The page of that view follows a link to the script's link=URL.
    bool FollowLink(HWND parent) const;

    // How many record lines start with `prefix`.
    int CountRecord(const std::wstring& prefix) const;
    // The last record line that starts with `prefix`; empty when none does.
    std::wstring LastRecord(const std::wstring& prefix) const;

private:
    template <class F>
    F Get(const char* name) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(FModule, name)));
    }

    HMODULE FModule = nullptr;
};

// "%08X" of a window handle, as the double writes it in its record.
std::wstring HandleText(HWND wnd);

} // namespace testing_support
