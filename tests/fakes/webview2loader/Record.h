// The record of the calls that matter, one line each, which tests read back
// through WV2Fake_Record or, with record=PATH, from that file only.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace wv2fake
{

void Record(std::wstring_view line);
const wchar_t* RecordText();
void ClearRecord();

// Later lines go to this file (UTF-8, appended) instead; empty goes back to memory.
void SetRecordFile(std::wstring path);
// The last line of a run, in the file only: the library is going away.
void RecordUnload(long liveObjects);

// Window handles and HRESULTs the way the record writes them.
std::wstring HandleText(HWND window);
std::wstring ResultText(HRESULT hr);

} // namespace wv2fake
