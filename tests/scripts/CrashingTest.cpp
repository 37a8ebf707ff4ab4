// Not a test of the program: the test process that crash_report.py starts, to
// see a crash end it at once. Its one test writes through a null pointer that
// the compiler cannot see is null.
#include <gtest/gtest.h>

#include <cstdint>

namespace
{
volatile std::uintptr_t Nowhere = 0;
}

TEST(CrashingTestProcess, WritesThroughANullPointer)
{
    *reinterpret_cast<volatile int*>(Nowhere) = 1;
}
