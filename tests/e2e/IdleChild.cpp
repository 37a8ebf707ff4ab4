// A process that runs nothing of its own: the counts' tests read another
// process's handles through it. It says it is up, then waits until the process
// that started it (named on its command line) has ended, so it never outlives
// a test, whatever becomes of the test.
#include "IdleChild.h"
#include "ScopedHandle.h"

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const DWORD parentPid = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    const e2e::ScopedHandle parent(OpenProcess(SYNCHRONIZE, FALSE, parentPid));
    if (!parent.Valid())
        return 3;
    const e2e::ScopedHandle up(
        CreateEventW(nullptr, TRUE, FALSE, e2e::IdleChildUpEvent(GetCurrentProcessId()).c_str()));
    if (!up.Valid())
        return 4;
    SetEvent(up.Get());
    WaitForSingleObject(parent.Get(), INFINITE);
    return 0;
}
