// The options object handed to the runtime with an environment request.
#pragma once
#include "WebView2.h"

#include <wrl/client.h>

#include <string>

namespace wv
{

struct TEnvironmentSettings
{
    std::wstring AdditionalBrowserArguments;
    std::wstring Language;
    std::wstring TargetCompatibleBrowserVersion;
    bool AllowSingleSignOnUsingOSPrimaryAccount = false;
};

Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> MakeEnvironmentOptions(
    const TEnvironmentSettings& Settings);

} // namespace wv
