// Resource counts of another process. Where the system's own call answers
// nothing (Wine 8 keeps GetGuiResources a stub and reports no handle count or
// private bytes for another process), the count is read another way that
// Wine supports; -1 where no way works.
#pragma once
#include <windows.h>

namespace e2e
{

long UserObjectCount(HANDLE process);
long GdiObjectCount(HANDLE process);
long KernelHandleCount(DWORD pid, HANDLE process);
long long PrivateBytes(HANDLE process);

} // namespace e2e
