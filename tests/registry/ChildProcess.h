// Test programs run as child processes, with their output kept for the messages.
#pragma once
#include "OwnedHandles.h"

#include <optional>
#include <string>

namespace registry_tests
{

// Started at construction with standard output and error going to
// `outputFile`; inheritable handles of this process are passed on. Ended
// (TerminateProcess) if it still runs at destruction.
class ChildProcess
{
public:
    ChildProcess(const std::wstring& commandLine, const std::wstring& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return FError.empty(); }
    const std::wstring& Error() const { return FError; }
    HANDLE Process() const { return FProcess.get(); }
    DWORD Id() const { return FId; }
    // Its exit code, or none if it still runs after `timeoutMs`.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs) const;
    // What it wrote so far.
    std::string Output() const;

private:
    std::wstring FOutputFile;
    testing_support::OwnedHandle FProcess;
    DWORD FId = 0;
    std::wstring FError;
};

struct ChildRun
{
    std::optional<DWORD> ExitCode; // none: it did not end in time, or did not start
    std::string Output;            // or why it did not start
};

// `commandLine` run to its end, at most `timeoutMs`.
ChildRun RunToEnd(const std::wstring& commandLine, DWORD timeoutMs);

std::wstring Quoted(const std::wstring& path);

} // namespace registry_tests
