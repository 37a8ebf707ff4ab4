// What the counts' tests and their idle child process (IdleChild.cpp) agree on.
#pragma once
#include <windows.h>

#include <string>

namespace e2e
{

inline constexpr wchar_t IdleChildExe[] = L"e2e_idle_child.exe";

// The event the child sets once it is up, named for the child's process id.
inline std::wstring IdleChildUpEvent(DWORD ChildPid)
{
    return L"Local\\Zafirel.e2e.IdleChildUp." + std::to_wstring(ChildPid);
}

} // namespace e2e
