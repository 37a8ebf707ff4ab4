/*
 * Loads the WebView2 loader's test double from the test executable's folder and calls its control
 * functions by name. Get looks the export up anew at each call, and a wrapper whose export is
 * missing gives a fixed answer instead: an empty text, false, -1 or null, while SetScript and
 * ClearRecord do nothing. CountRecord and LastRecord search the text that Record returns.
 */
#include "FakeRuntime.h"

#include "TestEnvironment.h"

#include <cstdio>
#include <sstream>

namespace testing_support
{

FakeRuntime::FakeRuntime()
{
    const std::wstring path = ExeDir() + L"\\WebView2Loader.dll";
    // Windows counts the loads of a module, so if the double is already loaded this adds a
    // reference to the same one, and the destructor gives back just that reference.
    FModule = LoadLibraryW(path.c_str());
}

FakeRuntime::~FakeRuntime()
{
    if (FModule)
        FreeLibrary(FModule);
}

void FakeRuntime::SetScript(const std::wstring& script) const
{
    if (auto f = Get<WV2Fake_SetScript_t>("WV2Fake_SetScript"))
        f(script.c_str());
}

std::wstring FakeRuntime::Record() const
{
    auto f = Get<WV2Fake_Record_t>("WV2Fake_Record");
    const wchar_t* text = f ? f() : nullptr;
    // Copied into a string here, so the caller's text does not change with later calls to the
    // double.
    return text ? text : L"";
}

void FakeRuntime::ClearRecord() const
{
    if (auto f = Get<WV2Fake_ClearRecord_t>("WV2Fake_ClearRecord"))
        f();
}

long FakeRuntime::LiveObjects() const
{
    auto f = Get<WV2Fake_LiveObjects_t>("WV2Fake_LiveObjects");
    // -1 tells a missing export from a true count of 0.
    return f ? f() : -1;
}

int FakeRuntime::PendingRequests() const
{
    auto f = Get<WV2Fake_PendingRequests_t>("WV2Fake_PendingRequests");
    return f ? f() : -1;
}

bool FakeRuntime::SetDocumentTitle(HWND parent, const std::wstring& title) const
{
    auto f = Get<WV2Fake_SetDocumentTitle_t>("WV2Fake_SetDocumentTitle");
    // False has two meanings here and in the other bool wrappers: the export is missing, or the
    // double itself answered no.
    return f && f(parent, title.c_str());
}

bool FakeRuntime::CompleteFrameNavigation(HWND parent) const
{
    auto f = Get<WV2Fake_CompleteFrameNavigation_t>("WV2Fake_CompleteFrameNavigation");
    return f && f(parent);
}

bool FakeRuntime::CompleteNavigation(HWND parent) const
{
    auto f = Get<WV2Fake_CompleteNavigation_t>("WV2Fake_CompleteNavigation");
    return f && f(parent);
}

int FakeRuntime::MoveNotifications(HWND parent) const
{
    auto f = Get<WV2Fake_MoveNotifications_t>("WV2Fake_MoveNotifications");
    return f ? f(parent) : -1;
}

bool FakeRuntime::GetBounds(HWND parent, RECT& bounds) const
{
    auto f = Get<WV2Fake_GetBounds_t>("WV2Fake_GetBounds");
    // When the export is missing `bounds` is left as the caller had it, so look at the result
    // first.
    return f && f(parent, &bounds);
}

int FakeRuntime::IsVisible(HWND parent) const
{
    auto f = Get<WV2Fake_IsVisible_t>("WV2Fake_IsVisible");
    // An int rather than a bool, so that -1 can stand for a missing export.
    return f ? f(parent) : -1;
}

HWND FakeRuntime::ViewWindow(HWND parent) const
{
    auto f = Get<WV2Fake_ViewWindow_t>("WV2Fake_ViewWindow");
    return f ? f(parent) : nullptr;
}

bool FakeRuntime::FailBrowserProcess() const
{
    auto f = Get<WV2Fake_FailBrowserProcess_t>("WV2Fake_FailBrowserProcess");
    return f && f();
}

bool FakeRuntime::FailRenderProcess(HWND parent) const
{
    auto f = Get<WV2Fake_FailRenderProcess_t>("WV2Fake_FailRenderProcess");
    return f && f(parent);
}

bool FakeRuntime::FollowLink(HWND parent) const
{
    auto f = Get<WV2Fake_FollowLink_t>("WV2Fake_FollowLink");
    return f && f(parent);
}

int FakeRuntime::CountRecord(const std::wstring& prefix) const
{
    std::wistringstream lines(Record());
    int count = 0;
    // A line shorter than the prefix does not match, and an empty prefix matches every line.
    // LastRecord uses the same test.
    for (std::wstring line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}

std::wstring FakeRuntime::LastRecord(const std::wstring& prefix) const
{
    std::wistringstream lines(Record());
    std::wstring last;
    for (std::wstring line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            last = line;
    return last;
}

std::wstring HandleText(HWND wnd)
{
    wchar_t text[16] = {};
    // Windows keeps window handles within 32 significant bits, even in 64-bit processes, so the
    // cast loses nothing: 0x1A2B gives 00001A2B.
    swprintf(text, 16, L"%08X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(wnd)));
    return text;
}

} // namespace testing_support
