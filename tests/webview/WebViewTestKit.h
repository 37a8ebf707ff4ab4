// What the tests of the web-view layer share: a COM apartment like the
// program's, paths of the double's fixtures, and a top-level window to host
// web views in.
#pragma once
#include "Controls.h"

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

namespace webview_tests
{

// The thread as the application object leaves it: a single-threaded apartment.
class ComApartment
{
public:
    ComApartment() : FResult(OleInitialize(nullptr)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(FResult))
            OleUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT FResult;
};

// <bin>\fixtures\<name>\WebView2Loader.dll: old, noentry, x64.
std::wstring FixtureLibrary(const wchar_t* name);

// The x64 fixture needs a compiler for x86-64 beside this build's: MinGW's, or
// the Visual Studio generator's x64 platform. Other builds go without it
// (tests/fakes/webview2loader/CMakeLists.txt), and its tests say so.
#if defined(WV2FAKE_WITHOUT_X64_FIXTURE)
#define SKIP_WITHOUT_X64_FIXTURE()                                                                           \
    GTEST_SKIP()                                                                                             \
        << "not checked in this build: no 64-bit loader library to refuse (the x64 fixture is built "        \
           "by MinGW's x86-64 compiler or the Visual Studio generator)"
#else
#define SKIP_WITHOUT_X64_FIXTURE() static_cast<void>(0)
#endif

// The double beside the test executable.
std::wstring DoubleLibrary();

std::wstring CurrentDirectory();

// The loader's error log cut into its entries; every entry must end in CR LF,
// a missing last one shows up as an entry "<unterminated>...".
std::vector<std::wstring> LogEntries(const std::wstring& log);

bool Contains(const std::wstring& text, const std::wstring& part);

// A plain top-level window for hosting, independent of the forms.
class TestFrame : public vcl::TWinControl
{
public:
    using vcl::TWinControl::TWinControl;

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
};

} // namespace webview_tests
