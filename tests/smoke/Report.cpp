/*
 * Turns check results into text lines that go to the console and the log file alike. The public
 * reporting calls all end in Line, and the two counters raised by Pass and Fail decide the exit
 * code that Close returns.
 */
#include "Report.h"

#include "Json.h"

#include <cstdio>
#include <string>

namespace smoke
{

Report::Report(const std::filesystem::path& logFile)
    : FLog(logFile, std::ios::binary | std::ios::trunc), FStart(GetTickCount64())
{
}

void Report::Line(std::wstring_view text)
{
    const std::string utf8 = e2e::Utf8(text) + "\n";
    // Flushed line by line, here and in the log, so what was reported so far is kept if the run is
    // cut short.
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
    if (FLog.is_open())
        FLog.write(utf8.data(), static_cast<std::streamsize>(utf8.size())).flush();
}

void Report::Note(std::wstring_view text)
{
    // Integer division into tenths: 12345 ms gives 123, written as "12.3 s" and padded on the left
    // to eight characters so the texts line up.
    const ULONGLONG tenths = (GetTickCount64() - FStart) / 100;
    std::wstring stamp = std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" s";
    stamp.insert(0, stamp.size() < 8 ? 8 - stamp.size() : 0, L' ');
    Line(stamp + L"  " + std::wstring(text));
}

void Report::Pass(std::wstring_view check, std::wstring_view detail)
{
    ++FPassed;
    Line(L"PASS  " + std::wstring(check) + L": " + std::wstring(detail));
}

void Report::Fail(std::wstring_view check, std::wstring_view detail)
{
    ++FFailed;
    Line(L"FAIL  " + std::wstring(check) + L": " + std::wstring(detail));
}

void Report::NotReached(std::wstring_view check)
{
    Fail(check, L"not reached");
}

int Report::Close()
{
    Line(L"smoke: " + std::to_wstring(FPassed) + L" passed, " + std::to_wstring(FFailed) + L" failed");
    return FFailed == 0 ? 0 : 1;
}

} // namespace smoke
