// The one test program without a scratch registry of its own: it watches the
// machine's registry from outside while the registry tests run (see
// RealRegistryTests.cpp). Here HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are
// the machine's; under Wine, the build's private prefix's.
#include "CrashReport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A crash must fail the test at once, not wait for somebody to close a dialog.
    testing_support::EndAtOnceOnCrash();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
