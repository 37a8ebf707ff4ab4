// The driver's resource counts, read of this test's own process: they follow
// what the process makes and frees, and a count the system cannot give is -1,
// never a zero the soak would take for a figure.
#include "Counts.h"
#include "IdleChild.h"
#include "ScopedHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A process with handles of its own that runs nothing (IdleChild.cpp), up
// once it says so, and gone at the latest when this test's process is. A copy
// of this program started suspended, the first choice, was at times left
// behind under Wine after the test, still holding CTest's output pipe, and
// the test ended on its timeout.
class IdleChild
{
public:
    IdleChild()
    {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring exe(path, length);
        exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + e2e::IdleChildExe;
        std::wstring command = L"\"" + exe + L"\" " + std::to_wstring(GetCurrentProcessId());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info))
            return;
        FProcess = e2e::ScopedHandle(info.hProcess);
        CloseHandle(info.hThread);
        FPid = info.dwProcessId;
        const e2e::ScopedHandle up(CreateEventW(nullptr, TRUE, FALSE, e2e::IdleChildUpEvent(FPid).c_str()));
        const HANDLE either[] = {up.Get(), FProcess.Get()};
        FUp = up.Valid() && WaitForMultipleObjects(2, either, FALSE, 10000) == WAIT_OBJECT_0;
    }
    IdleChild(const IdleChild&) = delete;
    IdleChild& operator=(const IdleChild&) = delete;
    ~IdleChild()
    {
        if (!FProcess.Valid())
            return;
        TerminateProcess(FProcess.Get(), 0);
        WaitForSingleObject(FProcess.Get(), 10000);
    }

    bool Started() const { return FUp; }
    long Handles() const { return e2e::KernelHandleCount(FPid, FProcess.Get()); }

private:
    e2e::ScopedHandle FProcess;
    DWORD FPid = 0;
    bool FUp = false;
};

struct ObjectDeleter
{
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Brush = std::unique_ptr<void, ObjectDeleter>;

struct MemoryReleaser
{
    void operator()(void* block) const { VirtualFree(block, 0, MEM_RELEASE); }
};
using Block = std::unique_ptr<void, MemoryReleaser>;

struct WindowDestroyer
{
    void operator()(HWND wnd) const { DestroyWindow(wnd); }
};
using Window = std::unique_ptr<HWND__, WindowDestroyer>;

long OwnHandles()
{
    return e2e::KernelHandleCount(GetCurrentProcessId(), GetCurrentProcess());
}

// Another thread of the system's may open or close a handle meanwhile: the
// soak's own tolerance.
constexpr long Slack = 4;

TEST(DriverCounts, KernelHandlesFollowTheHandlesOfTheProcessAskedAndNoOther)
{
    const IdleChild other;
    ASSERT_TRUE(other.Started());
    const long otherBefore = other.Handles();
    constexpr long Opened = 32;
    const long before = OwnHandles();
    ASSERT_GT(before, 0);
    std::vector<e2e::ScopedHandle> events;
    for (long i = 0; i < Opened; ++i)
        events.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const long open = OwnHandles();
    EXPECT_GE(open - before, Opened);
    EXPECT_LE(open - before, Opened + Slack);
    EXPECT_LE(std::abs(other.Handles() - otherBefore), Slack);
    events.clear();
    const long closed = OwnHandles();
    EXPECT_GE(open - closed, Opened - Slack);
    EXPECT_LE(open - closed, Opened + Slack);
}

TEST(DriverCounts, GuiObjectsAreCountedWhereTheSystemCountsThemAndOtherwiseUnknown)
{
    const HANDLE self = GetCurrentProcess();
    if (UnderWine())
    {
        // Wine's GetGuiResources is a stub.
        EXPECT_EQ(e2e::UserObjectCount(self), -1);
        EXPECT_EQ(e2e::GdiObjectCount(self), -1);
        return;
    }
    constexpr long Made = 8;
    const long gdiBefore = e2e::GdiObjectCount(self);
    ASSERT_GE(gdiBefore, 0);
    std::vector<Brush> brushes;
    for (long i = 0; i < Made; ++i)
        brushes.emplace_back(CreateSolidBrush(RGB(i, 0, 0)));
    EXPECT_EQ(e2e::GdiObjectCount(self) - gdiBefore, Made);
    brushes.clear();
    EXPECT_EQ(e2e::GdiObjectCount(self), gdiBefore);

    const long userBefore = e2e::UserObjectCount(self);
    ASSERT_GE(userBefore, 0);
    const Window wnd(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(wnd, nullptr);
    EXPECT_GT(e2e::UserObjectCount(self), userBefore);
}

TEST(DriverCounts, PrivateBytesHoldWhatTheProcessCommitsWhereTheSystemCountsThem)
{
    const HANDLE self = GetCurrentProcess();
    if (UnderWine())
    {
        // Wine reports none; the scenarios read Linux's figure instead (tests/e2e/harness.py).
        EXPECT_EQ(e2e::PrivateBytes(self), -1);
        return;
    }
    constexpr long long Committed = 8 << 20;
    const long long before = e2e::PrivateBytes(self);
    ASSERT_GT(before, 0);
    const Block block(VirtualAlloc(nullptr, Committed, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    const long long grown = e2e::PrivateBytes(self) - before;
    EXPECT_GE(grown, Committed);
    EXPECT_LT(grown, Committed + (1 << 20));
}

} // namespace
