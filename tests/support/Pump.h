// Runs the calling thread's message loop the way the program's loop would,
// so completions posted by the runtime's double and CM_RELEASE arrive.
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
