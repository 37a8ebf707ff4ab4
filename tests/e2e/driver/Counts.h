// Resource counts of another process, by the system's documented calls; -1
// where a count cannot be had. Wine 8 answers none of them for another
// process (GetGuiResources is a stub; it reports no handle count and no
// private bytes): there the kernel handles alone are counted another way,
// and the soak reads the rest from Wine and Linux (tests/e2e/soak.py).
#pragma once
#include <windows.h>

namespace e2e
{

long UserObjectCount(HANDLE process);
long GdiObjectCount(HANDLE process);
long KernelHandleCount(DWORD pid, HANDLE process);
long long PrivateBytes(HANDLE process);

} // namespace e2e
