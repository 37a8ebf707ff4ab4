/*
 * Finds the program under test among the running processes and reads its windows, memory and
 * resource counts from outside. Attach narrows a process snapshot down to one live match and keeps
 * its handle in a Target, whose other methods work from that handle and the process id. Window
 * searches hand a small walk struct through the LPARAM of an enumeration callback, which filters
 * by process id and collects into it. RemoteBuffer lends the target a block of its own memory to
 * answer into, which the driver then reads back.
 */
#include "Target.h"

#include "Counts.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>

namespace e2e
{

namespace
{
// Cuts at the last slash of either kind: "C:\app\x.exe" gives "x.exe", and a bare name comes back
// unchanged.
std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ImagePathOf(HANDLE process)
{
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = static_cast<DWORD>(std::size(path));
    return QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : std::wstring();
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::vector<DWORD> ProcessesNamed(const std::wstring& fileName)
{
    std::vector<DWORD> pids;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // A failed snapshot is INVALID_HANDLE_VALUE rather than null; Valid() rejects both.
    if (!snapshot.Valid())
        return pids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry))
        if (SameText(FileNameOf(entry.szExeFile), fileName))
            pids.push_back(entry.th32ProcessID);
    return pids;
}

// The VM rights serve RemoteBuffer, SYNCHRONIZE the wait in Running(), and the query right the
// image path and exit code.
constexpr DWORD TargetAccess =
    PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | SYNCHRONIZE;

struct WindowWalk
{
    DWORD Pid;
    long Count = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM param)
{
    ++reinterpret_cast<WindowWalk*>(param)->Count;
    return TRUE;
}

void CountTree(HWND wnd, WindowWalk& walk)
{
    // EnumChildWindows leaves out the window it starts from, so that one is counted here.
    ++walk.Count;
    EnumChildWindows(wnd, &CountChild, reinterpret_cast<LPARAM>(&walk)); // every descendant
}

BOOL CALLBACK CountTopLevel(HWND wnd, LPARAM param)
{
    auto& walk = *reinterpret_cast<WindowWalk*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid == walk.Pid)
        CountTree(wnd, walk);
    return TRUE;
}

long CountWindows(DWORD pid)
{
    WindowWalk walk{pid};
    EnumWindows(&CountTopLevel, reinterpret_cast<LPARAM>(&walk));
    // EnumWindows does not report message-only windows; they are walked as children of
    // HWND_MESSAGE, each search going on behind the last window found.
    for (HWND wnd = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); wnd;
         wnd = FindWindowExW(HWND_MESSAGE, wnd, nullptr, nullptr))
        CountTopLevel(wnd, reinterpret_cast<LPARAM>(&walk));
    return walk.Count;
}

struct TopLevelWalk
{
    DWORD Pid;
    const wchar_t* WindowClass;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectTopLevel(HWND wnd, LPARAM param)
{
    auto& walk = *reinterpret_cast<TopLevelWalk*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    // A null class takes every top-level window of the process.
    if (pid == walk.Pid && (!walk.WindowClass || SameText(ClassOf(wnd), walk.WindowClass)))
        walk.Found.push_back(wnd);
    return TRUE;
}
} // namespace

// The process handle is only borrowed, so it must stay open until the destructor has freed the
// block.
RemoteBuffer::RemoteBuffer(HANDLE process, size_t size)
    : FProcess(process),
      FAddress(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
{
}

RemoteBuffer::~RemoteBuffer()
{
    // MEM_RELEASE frees the whole reservation and demands a size of 0.
    if (FAddress)
        VirtualFreeEx(FProcess, FAddress, 0, MEM_RELEASE);
}

bool RemoteBuffer::Read(void* into, size_t size) const
{
    SIZE_T read = 0;
    // A partial read counts as a failure, so on true the caller's structure is completely filled.
    return FAddress && ReadProcessMemory(FProcess, FAddress, into, size, &read) && read == size;
}

std::vector<DWORD> Target::Running(const std::wstring& image)
{
    return ProcessesNamed(FileNameOf(image));
}

std::optional<Target> Target::Attach(const std::wstring& image, const std::vector<DWORD>& older,
                                     std::wstring& error)
{
    const bool byPath = image.find(L'\\') != std::wstring::npos;
    std::optional<Target> found;
    for (const DWORD pid : ProcessesNamed(FileNameOf(image)))
    {
        // Processes that were there before, as listed by an earlier Running(image), are not
        // candidates.
        if (std::find(older.begin(), older.end(), pid) != older.end())
            continue;
        ScopedHandle process(OpenProcess(TargetAccess, FALSE, pid));
        if (!process.Valid() || (byPath && !SameText(ImagePathOf(process.Get()), image)))
            continue;
        Target candidate(pid, std::move(process));
        // A process object outlives its process while a handle is open, so one that has ended can
        // still be opened and must be dropped here.
        if (!candidate.Running())
            continue;
        // A second match makes the choice ambiguous, so neither is returned.
        if (found)
        {
            error = L"more than one running process of " + image;
            return std::nullopt;
        }
        found.emplace(std::move(candidate));
    }
    if (!found)
        error = L"no running process of " + image;
    return found;
}

bool Target::Running() const
{
    // A process handle is signalled once the process ends; a zero wait that times out therefore
    // means it is still running.
    return WaitForSingleObject(FProcess.Get(), 0) == WAIT_TIMEOUT;
}

DWORD Target::ExitCode() const
{
    // While the process runs, the system reports STILL_ACTIVE (259) here, so ask Running() first.
    DWORD code = 0;
    GetExitCodeProcess(FProcess.Get(), &code);
    return code;
}

bool Target::Owns(HWND wnd) const
{
    // Stays 0 for a window that no longer exists, which then does not match.
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    return pid == FPid;
}

std::vector<HWND> Target::TopLevel(const wchar_t* windowClass) const
{
    TopLevelWalk walk{FPid, windowClass, {}};
    EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&walk));
    return walk.Found;
}

HWND Target::Frame() const
{
    for (HWND wnd : TopLevel(nullptr))
        if (ChildOfClass(wnd, L"MDIClient"))
            return wnd;
    return nullptr;
}

ResourceCounts Target::Counts() const
{
    ResourceCounts counts;
    counts.Windows = CountWindows(FPid);
    counts.UserObjects = UserObjectCount(FProcess.Get());
    counts.GdiObjects = GdiObjectCount(FProcess.Get());
    counts.KernelHandles = KernelHandleCount(FPid, FProcess.Get());
    counts.PrivateBytes = PrivateBytes(FProcess.Get());
    return counts;
}

std::wstring AskedTextOf(HWND wnd)
{
    wchar_t text[4096] = {};
    DWORD_PTR copied = 0;
    // The system carries the WM_GETTEXT buffer across processes itself, so no RemoteBuffer is
    // needed. A hung owner gives an empty text instead of blocking the driver.
    if (!SendMessageTimeoutW(wnd, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 2000, &copied))
        return {};
    // The reported length is capped at 4095, leaving out the terminator's place in the array.
    return std::wstring(text, std::min<size_t>(copied, std::size(text) - 1));
}

HWND ChildOfClass(HWND parent, const wchar_t* windowClass)
{
    return FindWindowExW(parent, nullptr, windowClass, nullptr);
}

} // namespace e2e
