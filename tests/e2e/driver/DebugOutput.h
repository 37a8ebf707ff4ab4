// What the processes of the session write with OutputDebugString, caught as a
// debug-output viewer catches it while no debugger is attached to them: the
// system hands every line to whoever holds its shared buffer (DBWIN_BUFFER
// and its two events), one line at a time, with the writer's process id. One
// catcher in the session holds the buffer at a time, and while it does, each
// writer waits for it to take the line.
#pragma once
#include "Target.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e
{

class DebugOutputCatcher
{
public:
    DebugOutputCatcher() = default;
    DebugOutputCatcher(const DebugOutputCatcher&) = delete;
    DebugOutputCatcher& operator=(const DebugOutputCatcher&) = delete;
    ~DebugOutputCatcher();

    // Takes the buffer and catches from now on; what went wrong, if it could not.
    std::optional<std::wstring> Start();
    bool Started() const { return FThread.joinable(); }
    // What this process wrote since Start, a line each, without the line ends.
    std::vector<std::wstring> LinesOf(DWORD processId) const;

private:
    struct Line
    {
        DWORD ProcessId;
        std::wstring Text;
    };
    using View = std::unique_ptr<const void, BOOL(WINAPI*)(LPCVOID)>;

    void Catch();

    ScopedHandle FMutex, FMapping, FBufferReady, FDataReady, FStop;
    View FView{nullptr, &UnmapViewOfFile};
    std::thread FThread;
    mutable std::mutex FLock;
    std::vector<Line> FLines;
};

} // namespace e2e
