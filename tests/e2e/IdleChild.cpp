// A process that runs nothing of its own: the counts' tests read another
// process's handles through it. It says it is up, then waits until the process
// that started it (named on its command line) has ended, so it never outlives
// a test, whatever becomes of the test.
#include "IdleChild.h"

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const DWORD parentPid = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    const HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parentPid);
    if (!parent)
        return 3;
    const HANDLE up =
        CreateEventW(nullptr, TRUE, FALSE, e2e::IdleChildUpEvent(GetCurrentProcessId()).c_str());
    if (!up)
        return 4;
    SetEvent(up);
    WaitForSingleObject(parent, INFINITE);
    return 0;
}
