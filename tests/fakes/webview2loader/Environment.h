// ICoreWebView2Environment as the double implements it, and the two
// asynchronous requests: the environment itself and its controllers.
#pragma once
#include "ComSupport.h"
#include "Script.h"
#include "ViewThread.h"

#include <memory>

namespace wv2fake
{

// One browser process stands behind every environment and view of the
// double, as behind those of one profile. Ended (WV2Fake_FailBrowserProcess),
// it takes every view with it; the environments made before are dead, and the
// next environment requested starts a new one. False when none runs: no live
// environment of it and no usable view.
bool EndBrowserProcess();

class Environment : public ComObject<Environment, wv2::ICoreWebView2Environment>
{
public:
    // `request`: which environment request of the library made it, from 1.
    Environment(std::shared_ptr<const Script> script, unsigned request);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    static const wv2::ICoreWebView2EnvironmentVtbl kVtbl;

    HRESULT CreateController(HWND parent,
                             wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
    HRESULT GetBrowserVersionString(LPWSTR* versionInfo);
    const std::shared_ptr<const Script>& CurrentScript();

    // Read when the environment was requested, and again once a test has set
    // another script: a view follows the script of the moment it was asked for.
    std::shared_ptr<const Script> FScript;
    unsigned FScriptGeneration;
    unsigned FRequest;
    unsigned FBrowserProcess;
    // The views' thread outlives a closed view while the environment lives.
    ViewThreadHold FViewThread;
};

// CreateCoreWebView2EnvironmentWithOptions.
HRESULT RequestEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder,
                           wv2::ICoreWebView2EnvironmentOptions* options,
                           wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

} // namespace wv2fake
