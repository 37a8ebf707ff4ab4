/*
 * Both pumps share one loop that tests the condition and drains the thread's queue in turn until
 * the condition holds or the deadline passes.
 */
#include "Pump.h"

namespace testing_support
{

namespace
{
void DispatchPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
} // namespace

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done())
    {
        if (GetTickCount64() >= deadline)
            return done();
        DispatchPending();
        if (done())
            return true;
        // Wakes for new input, or after 10 ms for a condition that changes without a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void PumpMessagesFor(DWORD ms)
{
    PumpMessagesUntil([] { return false; }, ms);
}

} // namespace testing_support
