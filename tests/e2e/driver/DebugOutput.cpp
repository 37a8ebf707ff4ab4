/*
 * Catches OutputDebugString lines by owning the system's shared buffer and its events. Start makes
 * the named objects and then a thread, which copies each line with its writer's process id into a
 * list. LinesOf reads that list from the caller's thread, so a mutex guards it. The destructor
 * signals the stop event and joins the thread before the handles and the view are released.
 */
#include "DebugOutput.h"

#include <cstring>

namespace e2e
{

namespace
{
// The buffer's layout: the writer's process id, then its text (ANSI, ended
// by a null), 4 KiB in all.
struct DebugBuffer
{
    DWORD ProcessId;
    char Text[4096 - sizeof(DWORD)];
};

std::wstring FromAnsi(const char* text, size_t size)
{
    // The length is passed explicitly, so neither call counts or writes a terminator; a size of 0
    // gives an empty string.
    const int length = static_cast<int>(size);
    const int wide = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    std::wstring result(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, length, result.data(), wide);
    return result;
}
} // namespace

DebugOutputCatcher::~DebugOutputCatcher()
{
    if (!Started())
        return;
    SetEvent(FStop.Get());
    FThread.join();
}

std::optional<std::wstring> DebugOutputCatcher::Start()
{
    if (Started())
        return std::nullopt;
    // Writers take the mutex around each line, so that one line fills the buffer at a time.
    FMutex = ScopedHandle(CreateMutexW(nullptr, FALSE, L"DBWinMutex"));
    FMapping = ScopedHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(DebugBuffer), L"DBWIN_BUFFER"));
    if (FMapping.Valid() && GetLastError() == ERROR_ALREADY_EXISTS)
    {
        // Keeping this handle would hold the named mapping alive after the other catcher has gone,
        // and a later Start would still find it taken.
        FMapping.Reset();
        return L"another process catches the debug output";
    }
    // Starts signalled, so the first writer finds the buffer free; it resets itself, so one signal
    // lets one writer through.
    FBufferReady = ScopedHandle(CreateEventW(nullptr, FALSE, TRUE, L"DBWIN_BUFFER_READY"));
    FDataReady = ScopedHandle(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
    FStop = ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (FMapping.Valid())
        FView.reset(MapViewOfFile(FMapping.Get(), FILE_MAP_READ, 0, 0, sizeof(DebugBuffer)));
    if (!FMutex.Valid() || !FView || !FBufferReady.Valid() || !FDataReady.Valid() || !FStop.Valid())
        return L"the debug output buffer could not be made";
    // Started last, because the thread uses the handles and the view, and because a joinable
    // thread is what Started reports.
    FThread = std::thread([this] { Catch(); });
    return std::nullopt;
}

std::vector<std::wstring> DebugOutputCatcher::LinesOf(DWORD processId) const
{
    std::vector<std::wstring> lines;
    const std::lock_guard<std::mutex> lock(FLock);
    for (const Line& line : FLines)
        if (line.ProcessId == processId)
            lines.push_back(line.Text);
    return lines;
}

void DebugOutputCatcher::Catch()
{
    const HANDLE waits[] = {FDataReady.Get(), FStop.Get()};
    const auto* buffer = static_cast<const DebugBuffer*>(FView.get());
    // The data event comes first in the array, so a waiting line is taken before a stop. The stop
    // event, or a failed wait, gives another result and ends the loop.
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0)
    {
        // The search is bounded by the array, as the text may lack its null. "done\r\n" has size 6
        // and is cut to 4.
        size_t size = strnlen(buffer->Text, sizeof buffer->Text);
        while (size > 0 && (buffer->Text[size - 1] == '\n' || buffer->Text[size - 1] == '\r'))
            --size;
        Line line{buffer->ProcessId, FromAnsi(buffer->Text, size)};
        // Signalled only once the line is copied, since the next writer overwrites the buffer.
        SetEvent(FBufferReady.Get());
        const std::lock_guard<std::mutex> lock(FLock);
        FLines.push_back(std::move(line));
    }
}

} // namespace e2e
