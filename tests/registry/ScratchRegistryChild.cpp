// scratch_registry_child READY GO
//
// A test process that ends abruptly, for tests/registry: it makes its scratch
// registry as every test process does, registers a runtime for the machine in
// it, signals the event READY, waits (at most a minute) for the event GO and
// then ends at once with exit code 3, as a test process that crashed or was
// killed ends: nothing is cleaned up. READY and GO are inherited handles,
// their values in decimal. Other exit codes: 2 a wrong command line, 4 no
// scratch registry, 5 no registration in it.
#include "CrashReport.h"
#include "ScratchRegistry.h"
#include "TestEnvironment.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr UINT EndedAbruptly = 3;
constexpr wchar_t RegisteredForTheMachine[] = L"1.2.3.4";

HANDLE HandleArgument(const char* text)
{
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 10)));
}
} // namespace

int main(int argc, char** argv)
{
    testing_support::EndAtOnceOnCrash();
    if (argc != 3)
    {
        std::fputs("usage: scratch_registry_child READY GO\n", stderr);
        return 2;
    }
    using namespace testing_support;
    ScratchRegistry registry;
    if (!registry.Active())
    {
        std::fwprintf(stderr, L"%ls\n", registry.Error().c_str());
        return 4;
    }
    const std::wstring error = SetRuntimeRegistration(RuntimeScope::Machine, RegisteredForTheMachine);
    if (!error.empty())
    {
        std::fwprintf(stderr, L"%ls\n", error.c_str());
        return 5;
    }
    SetEvent(HandleArgument(argv[1]));
    WaitForSingleObject(HandleArgument(argv[2]), 60000);
    TerminateProcess(GetCurrentProcess(), EndedAbruptly);
    return 1;
}
