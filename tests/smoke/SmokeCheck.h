// The smoke check: the shipped executable, copied into a folder of its own
// with a given WebView2Loader.dll beside it, taken through a first start as a
// user would see it, and closed again.
#pragma once
#include <windows.h>

#include <filesystem>

namespace smoke
{

struct Options
{
    std::filesystem::path Exe;    // Zafirel.exe as built
    std::filesystem::path Loader; // the WebView2Loader.dll to run it beside
    std::filesystem::path Work;   // where the copy runs; its CustomCache is removed first
    std::filesystem::path Out;    // screenshots, the log, the test double's record
    // The profile must be the runtime's own (CustomCache\EBWebView), not only
    // asked for: set where Microsoft's loader and runtime are meant to run.
    bool RealRuntime = false;
    DWORD StepTimeoutMs = 60000; // the bound of every single wait
};

// Runs every check and prints one PASS or FAIL line for each; 0 when all passed.
int RunSmokeCheck(const Options& options);

} // namespace smoke
