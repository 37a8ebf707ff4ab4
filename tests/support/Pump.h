// Runs the calling thread's message loop, so completions posted by the
// runtime's double and the calls posted with PostCall arrive. Unlike the
// program's loop it gives no key to an MDI client first (no
// TranslateMDISysAccel): under it the MDI system keys, Ctrl+F4 and Ctrl+F6,
// do nothing.
#pragma once
#include <windows.h>

#include <functional>

namespace testing_support
{

// Dispatches messages until `done` holds or `timeoutMs` passed; returns done().
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

// Dispatches whatever arrives during `ms` milliseconds.
void PumpMessagesFor(DWORD ms);

} // namespace testing_support
