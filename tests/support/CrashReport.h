// A test process that crashes ends at once and says where.
#pragma once

namespace testing_support
{

// From here on, an exception that nothing handles, on any thread, ends the
// process with the exception's code after one line on standard error:
// "crashed: exception 0xC0000005 (writing 0x00000000) at 0x0040162B in
// <module path>+0x162B". Nothing waits for a person: no error-reporting box on
// Windows, no debugger under Wine (which starts one whatever the error mode).
void EndAtOnceOnCrash();

} // namespace testing_support
