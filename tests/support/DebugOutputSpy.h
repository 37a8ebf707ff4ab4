// Catches, in this process, the lines it writes with OutputDebugString while
// no debugger is attached. The system raises each line as an exception for a
// debugger to take first; a vectored handler sees it before anyone and lets
// it go on, so the line still reaches the debug output as before. Process-wide:
// one spy at a time, on any thread.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support
{

class DebugOutputSpy
{
public:
    DebugOutputSpy();
    ~DebugOutputSpy();
    DebugOutputSpy(const DebugOutputSpy&) = delete;
    DebugOutputSpy& operator=(const DebugOutputSpy&) = delete;

    bool Installed() const { return FHandler != nullptr; }
    // What was written since the spy was made, as written; a line written
    // both ways the system raises it may be here twice.
    std::vector<std::wstring> Lines() const;

private:
    static LONG CALLBACK Catch(EXCEPTION_POINTERS* Exception);
    void Add(std::wstring Line);

    mutable CRITICAL_SECTION FLock;
    std::vector<std::wstring> FLines;
    void* FHandler = nullptr;
};

} // namespace testing_support
