// What the smoke check says: every line on the console and in its log file,
// one PASS or FAIL line per check, and a closing count.
#pragma once
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace smoke
{

class Report
{
public:
    // Opens (anew) the log file; Opened() tells whether that worked.
    explicit Report(const std::filesystem::path& logFile);

    bool Opened() const { return FLog.is_open(); }
    // A line of what happened, with the seconds since the report began.
    void Note(std::wstring_view text);
    void Pass(std::wstring_view check, std::wstring_view detail);
    void Fail(std::wstring_view check, std::wstring_view detail);
    // A check that could not be made because an earlier one failed; it counts as failed.
    void NotReached(std::wstring_view check);
    // The closing line; the process's exit code: 0 only when every check passed.
    int Close();

private:
    void Line(std::wstring_view text);

    std::ofstream FLog;
    ULONGLONG FStart;
    int FPassed = 0;
    int FFailed = 0;
};

} // namespace smoke
