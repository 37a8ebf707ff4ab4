// What the loader library is handed with a request for an environment, and
// for how long. Microsoft's loader asks the runtime again by itself when the
// environment fails in its completion, with the same folder text and options
// object: both must outlive the call that handed them over.
#include "uWVComObject.h"
#include "uWVEnvironmentOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A loader library that keeps what it was given, as Microsoft's does between
// a failed completion and its own second try. It holds a reference of its own
// on the options only so that the test may look at them safely.
struct TKeptRequest
{
    const wchar_t* UserDataFolder = nullptr;
    ICoreWebView2EnvironmentOptions* Options = nullptr;
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* Handler = nullptr;
};
TKeptRequest Kept;

HRESULT STDAPICALLTYPE KeepingEntry(PCWSTR, PCWSTR UserDataFolder, ICoreWebView2EnvironmentOptions* Options,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* Handler)
{
    Kept.UserDataFolder = UserDataFolder;
    Kept.Options = Options;
    Kept.Options->AddRef();
    Kept.Handler = Handler;
    Kept.Handler->AddRef();
    return S_OK;
}

// References on an object besides the caller's own.
ULONG OtherReferences(IUnknown* Object)
{
    Object->AddRef();
    return Object->Release() - 1;
}

std::wstring TargetVersionOf(ICoreWebView2EnvironmentOptions* Options)
{
    LPWSTR text = nullptr;
    if (FAILED(Options->get_TargetCompatibleBrowserVersion(&text)) || !text)
        return L"(none)";
    std::wstring result(text);
    CoTaskMemFree(text);
    return result;
}

// A handler that says when it goes.
class TWatchedHandler final
    : public wv::TComObject<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>
{
public:
    explicit TWatchedHandler(bool& Gone) : FGone(Gone) {}
    ~TWatchedHandler() override { FGone = true; }
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment*) override { return S_OK; }

private:
    bool& FGone;
};

TEST(ComObject, GoesWithItsLastReferenceAndNoSooner)
{
    bool gone = false;
    {
        auto handler = wv::MakeComObject<TWatchedHandler>(gone);
        Microsoft::WRL::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> second = handler;
        handler.Reset();
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone) << "a COM object of ours outlived its last reference";
}

TEST(EnvironmentRequest, FolderAndOptionsOutliveTheCallerUntilTheHostsHandlerIsCalled)
{
    int answers = 0;
    auto host = wv::MakeCompletionHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                          ICoreWebView2Environment*>(
        [&answers](HRESULT, ICoreWebView2Environment*) { ++answers; });
    {
        // Everything the caller passed goes before the library answers.
        const std::wstring folder = L"D:\\Tools\\CustomCache";
        const wv::TEnvironmentSettings settings{L"", L"", L"95.0.1020.30", false};
        ASSERT_EQ(wv::RequestEnvironment(&KeepingEntry, L"", folder, settings, host.Get()), S_OK);
    }
    ASSERT_NE(Kept.Options, nullptr);
    EXPECT_GE(OtherReferences(Kept.Options), 1u) << "the options were let go of while the request is pending";
    EXPECT_EQ(TargetVersionOf(Kept.Options), L"95.0.1020.30");
    ASSERT_NE(Kept.UserDataFolder, nullptr);
    EXPECT_STREQ(Kept.UserDataFolder, L"D:\\Tools\\CustomCache");

    Kept.Handler->Invoke(S_OK, nullptr);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(OtherReferences(Kept.Options), 0u) << "the options outlived the answer";
    // A library that calls twice reaches the host's handler once.
    Kept.Handler->Invoke(E_FAIL, nullptr);
    EXPECT_EQ(answers, 1);

    Kept.Handler->Release();
    Kept.Options->Release();
}

} // namespace
