// zafirel_smoke [--real-runtime] [--skip-without-runtime] [--timeout SECONDS] EXE LOADER WORK OUT
//
// Copies EXE (Zafirel.exe) into the folder WORK with LOADER beside it as
// WebView2Loader.dll, starts it, waits for the frame, the first browser window
// and its page, opens a second window with the toolbar's New button and waits
// for its page too, closes the frame by its system menu's Close, and checks
// the exit code, that no message box came up, and the profile in
// WORK\CustomCache. Screenshots (BMP), the log smoke.log and, beside the test
// double, the double's record land in OUT. Exit code 0 when every check
// passed, 1 when one failed, 2 for a wrong command line, 77 when skipped.
//
//   --real-runtime          the profile must be the runtime's own (CustomCache\EBWebView);
//                           without it, the test double's record of the folder asked for does too
//   --skip-without-runtime  with no WebView2 Runtime registered on the machine (for it or for
//                           the user), say so and exit with 77 instead of starting the program,
//                           which would only show that the runtime is not installed
//   --timeout SECONDS       the bound of each wait (default 60)
#include "SmokeCheck.h"

#include "uWVRuntimeInfo.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
std::filesystem::path FullPath(const wchar_t* argument)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(argument, error);
    if (error)
        path = argument;
    return path.make_preferred();
}

int Usage()
{
    std::fputs(
        "usage: zafirel_smoke [--real-runtime] [--skip-without-runtime] [--timeout SECONDS] EXE LOADER WORK "
        "OUT\n",
        stderr);
    return 2;
}

constexpr int Skipped = 77;
} // namespace

int wmain(int argc, wchar_t** argv)
{
    smoke::Options options;
    std::vector<const wchar_t*> paths;
    bool skipWithoutRuntime = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring argument = argv[i];
        if (argument == L"--real-runtime")
            options.RealRuntime = true;
        else if (argument == L"--skip-without-runtime")
            skipWithoutRuntime = true;
        else if (argument == L"--timeout" && i + 1 < argc)
        {
            const long seconds = std::wcstol(argv[++i], nullptr, 10);
            if (seconds <= 0 || seconds > 3600)
                return Usage();
            options.StepTimeoutMs = static_cast<DWORD>(seconds) * 1000;
        }
        else if (argument.rfind(L"--", 0) == 0)
            return Usage();
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 4)
        return Usage();
    if (skipWithoutRuntime && !wv::FindInstalledRuntime())
    {
        std::fputs(
            "SKIP: no WebView2 Runtime is registered on this machine, for it or for this user, and the "
            "check needs one (it writes no registration)\n",
            stdout);
        return Skipped;
    }
    options.Exe = FullPath(paths[0]);
    options.Loader = FullPath(paths[1]);
    options.Work = FullPath(paths[2]);
    options.Out = FullPath(paths[3]);
    return smoke::RunSmokeCheck(options);
}
