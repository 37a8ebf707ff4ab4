#include "Record.h"

#include "NeverDestroyed.h"
#include "Win32Scope.h"

namespace wv2fake
{

namespace
{
// The view thread records the keys its page takes while the host's thread
// records everything else: one lock for the text and the file. Tests read a
// copy, which only their own calls change.
struct RecordState
{
    SRWLOCK lock = SRWLOCK_INIT;
    std::wstring text;
    std::wstring filePath;
    std::wstring readBack;
};
NeverDestroyed<RecordState> state;

std::wstring Hex8(UINT32 value)
{
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text(8, L'0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[i] = digits[value & 0xF];
    return text;
}

void AppendToFile(const std::wstring& path, std::wstring_view line)
{
    if (path.empty())
        return;
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size, nullptr,
                        nullptr);
    bytes += '\n';
    const ScopedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.Valid())
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
} // namespace

void Record(std::wstring_view line)
{
    RecordState& record = state.Get();
    ExclusiveLock lock(record.lock);
    // A run that records to a file is read from the file, from outside the
    // process; a copy here would grow with every call the program makes and
    // count as the program's memory where its memory is measured.
    if (!record.filePath.empty())
        return AppendToFile(record.filePath, line);
    record.text.append(line);
    record.text += L'\n';
}

const wchar_t* RecordText()
{
    RecordState& record = state.Get();
    ExclusiveLock lock(record.lock);
    record.readBack = record.text;
    return record.readBack.c_str();
}

void ClearRecord()
{
    RecordState& record = state.Get();
    ExclusiveLock lock(record.lock);
    record.text.clear();
}

void SetRecordFile(std::wstring path)
{
    RecordState& record = state.Get();
    ExclusiveLock lock(record.lock);
    record.filePath = std::move(path);
}

void RecordUnload(long liveObjects)
{
    RecordState& record = state.Get();
    ExclusiveLock lock(record.lock);
    AppendToFile(record.filePath, L"detach live=" + std::to_wstring(liveObjects));
}

std::wstring HandleText(HWND window)
{
    return Hex8(static_cast<UINT32>(reinterpret_cast<UINT_PTR>(window)));
}

std::wstring ResultText(HRESULT hr)
{
    return L"0x" + Hex8(static_cast<UINT32>(hr));
}

} // namespace wv2fake
