/*
 * Records debug output by listening for the exceptions that carry it. The constructor publishes
 * the spy in a global and registers Catch, which gets no context pointer and so finds the spy
 * there. Catch turns each text into a wide string and hands it to Add; the lock lets any thread
 * write while another reads a copy through Lines.
 */
#include "DebugOutputSpy.h"

#include <string_view>
#include <utility>

namespace testing_support
{

namespace
{
// The exceptions OutputDebugStringA and (since Windows 10) OutputDebugStringW
// raise: their first arguments are the text's length, with its terminator,
// and its address.
constexpr DWORD PrintedNarrow = 0x40010006; // DBG_PRINTEXCEPTION_C
constexpr DWORD PrintedWide = 0x4001000A;   // DBG_PRINTEXCEPTION_WIDE_C

DebugOutputSpy* Spy = nullptr;

std::wstring Widened(std::string_view Text)
{
    // The first call only measures. Empty text gives size 0, hence an empty string.
    const int size = MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), wide.data(), size);
    return wide;
}
} // namespace

DebugOutputSpy::DebugOutputSpy()
{
    // The lock and the global come before the handler, which any thread may enter once it is
    // registered.
    InitializeCriticalSection(&FLock);
    Spy = this;
    FHandler = AddVectoredExceptionHandler(1, &Catch);
}

DebugOutputSpy::~DebugOutputSpy()
{
    // Unregistered first, so that later exceptions no longer reach Catch.
    if (FHandler)
        RemoveVectoredExceptionHandler(FHandler);
    Spy = nullptr;
    DeleteCriticalSection(&FLock);
}

std::vector<std::wstring> DebugOutputSpy::Lines() const
{
    EnterCriticalSection(&FLock);
    std::vector<std::wstring> copy = FLines;
    LeaveCriticalSection(&FLock);
    return copy;
}

LONG CALLBACK DebugOutputSpy::Catch(EXCEPTION_POINTERS* Exception)
{
    const EXCEPTION_RECORD& record = *Exception->ExceptionRecord;
    const DWORD code = record.ExceptionCode;
    if (!Spy || (code != PrintedNarrow && code != PrintedWide) || record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const size_t length = record.ExceptionInformation[0];
    const ULONG_PTR text = record.ExceptionInformation[1];
    // The length counts the terminator: "ab" comes as 3 and is stored as 2 characters. A length of
    // 0 would wrap around in length - 1.
    if (length > 0 && text)
    {
        if (code == PrintedWide)
            Spy->Add(std::wstring(reinterpret_cast<const wchar_t*>(text), length - 1));
        else
            Spy->Add(Widened(std::string_view(reinterpret_cast<const char*>(text), length - 1)));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void DebugOutputSpy::Add(std::wstring Line)
{
    EnterCriticalSection(&FLock);
    FLines.push_back(std::move(Line));
    LeaveCriticalSection(&FLock);
}

} // namespace testing_support
