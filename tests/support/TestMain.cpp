#include "CrashReport.h"
#include "ScratchRegistry.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace testing_support;
    // A crash must fail the test at once, not wait for somebody to close a dialog.
    EndAtOnceOnCrash();
    // What the tests register and remove, and what the program's runtime lookup
    // reads, is this process's own, whatever the machine has registered; the
    // runtime starts out installed for the user, as the test double stands in for it.
    ScratchRegistry registry;
    std::wstring error = registry.Error();
    if (error.empty())
        error = SetRuntimeRegistration(RuntimeScope::User, InstalledRuntimeVersion);
    if (!error.empty())
    {
        std::fwprintf(stderr, L"no registry of the tests' own, so no test runs: %ls\n", error.c_str());
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
