/*
 * Starts a program with its output and errors sent to a file, and reports how it ended. A failed
 * start throws nothing: it fills FError and leaves FProcess empty, which the wait and the
 * destructor check. RunToEnd ties it together: start, wait, then read the file.
 */
#include "ChildProcess.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace registry_tests
{

using testing_support::OwnedHandle;

ChildProcess::ChildProcess(const std::wstring& commandLine, const std::wstring& outputFile)
    : FOutputFile(outputFile)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE file = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        FError = L"cannot create " + outputFile + L" (error " + std::to_wstring(GetLastError()) + L")";
        return;
    }
    // The child gets its own inherited copy of this handle, so this one can close when the
    // constructor returns.
    OwnedHandle output(file);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so it needs a mutable,
    // null-terminated copy.
    std::vector<wchar_t> command(commandLine.begin(), commandLine.end());
    command.push_back(L'\0');
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
    {
        FError = L"cannot start " + commandLine + L" (error " + std::to_wstring(GetLastError()) + L")";
        return;
    }
    CloseHandle(process.hThread);
    FProcess.reset(process.hProcess);
    FId = process.dwProcessId;
}

ChildProcess::~ChildProcess()
{
    if (FProcess && WaitForSingleObject(FProcess.get(), 0) == WAIT_TIMEOUT)
    {
        TerminateProcess(FProcess.get(), 1);
        // TerminateProcess only requests the end. The wait lets the child's handle on the output
        // file close before the caller goes on to remove it.
        WaitForSingleObject(FProcess.get(), 10000);
    }
}

std::optional<DWORD> ChildProcess::WaitForExit(DWORD timeoutMs) const
{
    DWORD code = 0;
    if (!FProcess || WaitForSingleObject(FProcess.get(), timeoutMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(FProcess.get(), &code))
        return std::nullopt;
    return code;
}

std::string ChildProcess::Output() const
{
    return testing_support::ReadFileBytes(FOutputFile);
}

ChildRun RunToEnd(const std::wstring& commandLine, DWORD timeoutMs)
{
    testing_support::TempDir folder;
    // Declared after the folder and so destroyed before it: a child that timed out is ended while
    // its folder still exists.
    ChildProcess child(commandLine, folder.File(L"output.txt"));
    if (!child.Started())
        return {std::nullopt, testing::PrintToString(child.Error())};
    ChildRun run{child.WaitForExit(timeoutMs), {}};
    run.Output = child.Output();
    return run;
}

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

} // namespace registry_tests
