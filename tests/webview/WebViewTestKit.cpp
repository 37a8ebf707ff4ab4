/*
 * Builds loader paths from the test executable's folder, splits log text into entries, and gives
 * the test frame its top-level window settings.
 */
#include "WebViewTestKit.h"

#include "TestEnvironment.h"

namespace webview_tests
{

std::wstring FixtureLibrary(const wchar_t* name)
{
    return testing_support::ExeDir() + L"\\fixtures\\" + name + L"\\WebView2Loader.dll";
}

std::wstring DoubleLibrary()
{
    return testing_support::ExeDir() + L"\\WebView2Loader.dll";
}

std::wstring CurrentDirectory()
{
    // Zero-filled, so the string is still terminated if the call writes nothing.
    wchar_t buffer[MAX_PATH * 2] = {};
    GetCurrentDirectoryW(static_cast<DWORD>(std::size(buffer)), buffer);
    return buffer;
}

std::vector<std::wstring> LogEntries(const std::wstring& log)
{
    std::vector<std::wstring> entries;
    size_t start = 0;
    // "a\r\nb" yields "a" and "<unterminated>b"; an empty log yields no entries, a blank line an
    // empty one.
    while (start < log.size())
    {
        size_t end = log.find(L"\r\n", start);
        if (end == std::wstring::npos)
        {
            entries.push_back(L"<unterminated>" + log.substr(start));
            break;
        }
        entries.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    return entries;
}

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

void TestFrame::CreateParams(vcl::TCreateParams& Params)
{
    // The base call comes first so that the assignments below have the last word.
    vcl::TWinControl::CreateParams(Params);
    Params.WindowClass = L"ZafirelWebViewTestFrame";
    Params.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN;
    Params.WndParent = nullptr;
}

} // namespace webview_tests
