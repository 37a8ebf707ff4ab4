// The program under test, seen from the driver's own process: found by its
// executable, its windows read, its resource counts taken.
#pragma once
#include "ScopedHandle.h"
#include "WindowText.h"

#include <windows.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace e2e
{

struct ResourceCounts
{
    long Windows = 0; // every window of the process, message-only ones included
    long UserObjects = -1;
    long GdiObjects = -1;
    long KernelHandles = -1;
    long long PrivateBytes = -1;
};

// A block of memory inside the target, for the toolbar messages whose
// answers the target writes through a pointer.
class RemoteBuffer
{
public:
    RemoteBuffer(HANDLE process, size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool Valid() const { return FAddress != nullptr; }
    LPARAM Address() const { return reinterpret_cast<LPARAM>(FAddress); }
    bool Read(void* into, size_t size) const;

private:
    HANDLE FProcess;
    void* FAddress;
};

class Target
{
public:
    // The running process whose image has this file name, or this full path
    // when `image` holds a backslash, leaving out the processes `older`;
    // empty when none or more than one does.
    static std::optional<Target> Attach(const std::wstring& image, const std::vector<DWORD>& older,
                                        std::wstring& error);
    // The ids of the processes running this image now.
    static std::vector<DWORD> Running(const std::wstring& image);
    // A process the caller started itself and holds a handle of.
    static Target Adopt(DWORD pid, ScopedHandle process) { return Target(pid, std::move(process)); }

    DWORD Pid() const { return FPid; }
    HANDLE Process() const { return FProcess.Get(); }
    bool Running() const;
    DWORD ExitCode() const;
    bool Owns(HWND wnd) const;

    // The process's visible or hidden top-level windows of a window class.
    std::vector<HWND> TopLevel(const wchar_t* windowClass) const;
    // The top-level window that holds an MDI client.
    HWND Frame() const;
    ResourceCounts Counts() const;

private:
    Target(DWORD pid, ScopedHandle process) : FPid(pid), FProcess(std::move(process)) {}

    DWORD FPid;
    ScopedHandle FProcess;
};

using testing_support::ClassOf;
// The text the system keeps for a window (no message to its owner).
using testing_support::TextOf;
// The text the window's owner answers to WM_GETTEXT (tooltips keep theirs there).
std::wstring AskedTextOf(HWND wnd);
HWND ChildOfClass(HWND parent, const wchar_t* windowClass);

} // namespace e2e
