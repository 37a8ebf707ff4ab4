/*
 * Turns an unhandled exception into one line on standard error and an immediate end of the
 * process. EndAtOnceOnCrash installs ReportAndEnd as the process's exception filter; the system
 * then calls it with the exception's record, from which it builds the line in stack buffers,
 * writes it and terminates.
 */
#include "CrashReport.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace testing_support
{
namespace
{

constexpr int AddressDigits = static_cast<int>(2 * sizeof(void*));

const char* AccessKind(ULONG_PTR kind)
{
    switch (kind)
    {
    case 0:
        return "reading";
    case 1:
        return "writing";
    case 8:
        return "executing";
    default:
        return "touching";
    }
}

unsigned long long AsNumber(const void* address)
{
    return reinterpret_cast<std::uintptr_t>(address);
}

// What an access violation touched, or nothing for another exception.
void DescribeAccess(const EXCEPTION_RECORD& record, char* text, std::size_t size)
{
    // Stays empty for other exceptions, so the caller can print it unconditionally.
    text[0] = '\0';
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        std::snprintf(text, size, " (%s 0x%0*llX)", AccessKind(record.ExceptionInformation[0]), AddressDigits,
                      static_cast<unsigned long long>(record.ExceptionInformation[1]));
}

// Runs on the crashed thread, whose state is unknown: no heap, no stream
// locks, only the stack and the system's calls.
LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    // When no module holds the address, this text stays and handle is null, so the offset printed
    // is the whole address.
    char module[MAX_PATH] = "an unknown module";
    HMODULE handle = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record.ExceptionAddress), &handle))
        GetModuleFileNameA(handle, module, MAX_PATH);
    char access[64];
    DescribeAccess(record, access, sizeof access);
    // The text around the path takes at most 106 characters, even with 16-digit addresses, so
    // length stays below the buffer's size.
    char line[MAX_PATH + 160];
    const int length =
        std::snprintf(line, sizeof line, "crashed: exception 0x%08lX%s at 0x%0*llX in %s+0x%llX\n",
                      record.ExceptionCode, access, AddressDigits, AsNumber(record.ExceptionAddress), module,
                      AsNumber(record.ExceptionAddress) - AsNumber(handle));
    DWORD written = 0;
    if (length > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    // Runs no destructors or exit handlers, which could hang on whatever the crashed thread left
    // locked.
    TerminateProcess(GetCurrentProcess(), record.ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void EndAtOnceOnCrash()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // There is one filter per process: a later call elsewhere would displace this one.
    SetUnhandledExceptionFilter(ReportAndEnd);
}

} // namespace testing_support
