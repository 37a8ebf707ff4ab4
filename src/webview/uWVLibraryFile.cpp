#include "uWVLibraryFile.h"

#include "uWVSystem.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace wv
{

namespace
{

constexpr size_t HeaderWindow = 64 * 1024; // PE headers sit at the start of the file

std::wstring MachineName(WORD Machine)
{
    switch (Machine)
    {
    case IMAGE_FILE_MACHINE_AMD64:
        return L"64-bit x64";
    case 0xAA64:
        return L"64-bit ARM";
    case IMAGE_FILE_MACHINE_ARMNT:
        return L"32-bit ARM";
    case IMAGE_FILE_MACHINE_IA64:
        return L"Itanium";
    default:
        return L"another processor";
    }
}

std::wstring Truncated(const std::wstring& Path, ULONGLONG Size, ULONGLONG Needed)
{
    return L"The WebView2 loader library is incomplete (" + DecimalText(Size) +
           L" bytes, its headers call for at least " + DecimalText(Needed) + L"): " + Path +
           L". Replace it with an intact copy of WebView2Loader.dll.";
}

std::wstring NotAnImage(const std::wstring& Path)
{
    return L"The WebView2 loader library is not a Windows library (no valid PE image): " + Path +
           L". Replace it with the 32-bit WebView2Loader.dll.";
}

class THeaderReader
{
public:
    explicit THeaderReader(std::vector<unsigned char> Bytes) : FBytes(std::move(Bytes)) {}
    template <class T>
    bool Read(ULONGLONG Offset, T& Out) const
    {
        if (Offset > FBytes.size() || FBytes.size() - Offset < sizeof(T))
            return false;
        std::memcpy(&Out, FBytes.data() + Offset, sizeof(T));
        return true;
    }
    bool StartsWithMZ() const { return FBytes.size() >= 2 && FBytes[0] == 'M' && FBytes[1] == 'Z'; }

private:
    std::vector<unsigned char> FBytes;
};

// The bytes the image's own headers say it occupies: headers and every section's raw data.
bool ImageEnd(const THeaderReader& Head, ULONGLONG Optional, const IMAGE_FILE_HEADER& File, ULONGLONG& End)
{
    DWORD sizeOfHeaders = 0;
    if (!Head.Read(Optional + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders), sizeOfHeaders))
        return false;
    End = sizeOfHeaders;
    ULONGLONG table = Optional + File.SizeOfOptionalHeader;
    for (WORD i = 0; i < File.NumberOfSections; ++i)
    {
        IMAGE_SECTION_HEADER section;
        if (!Head.Read(table + i * sizeof(section), section))
            return false;
        if (section.SizeOfRawData)
            End = std::max<ULONGLONG>(End, ULONGLONG(section.PointerToRawData) + section.SizeOfRawData);
    }
    return true;
}

std::wstring ImageProblem(const THeaderReader& Head, ULONGLONG Size, const std::wstring& Path)
{
    IMAGE_DOS_HEADER dos;
    if (!Head.StartsWithMZ())
        return NotAnImage(Path);
    if (!Head.Read(0, dos))
        return Truncated(Path, Size, sizeof(dos));
    if (dos.e_lfanew <= 0)
        return NotAnImage(Path);
    ULONGLONG nt = static_cast<ULONGLONG>(dos.e_lfanew);
    ULONGLONG optional = nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    if (optional + sizeof(WORD) > Size)
        return Truncated(Path, Size, optional + sizeof(WORD));
    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    WORD magic = 0;
    if (!Head.Read(nt, signature) || !Head.Read(nt + sizeof(DWORD), file) || !Head.Read(optional, magic) ||
        signature != IMAGE_NT_SIGNATURE)
        return NotAnImage(Path);
    if (file.Machine != IMAGE_FILE_MACHINE_I386)
        return L"The WebView2 loader library is built for " + MachineName(file.Machine) + L" (machine type " +
               HexText(file.Machine, 4) + L"), but this program needs the 32-bit x86 one (" +
               HexText(IMAGE_FILE_MACHINE_I386, 4) + L"): " + Path +
               L". Replace it with the x86 WebView2Loader.dll.";
    if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return NotAnImage(Path);
    ULONGLONG tableEnd = optional + file.SizeOfOptionalHeader +
                         ULONGLONG(file.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER);
    if (tableEnd > Size)
        return Truncated(Path, Size, tableEnd);
    ULONGLONG end = 0;
    if (!ImageEnd(Head, optional, file, end))
        return NotAnImage(Path);
    return end > Size ? Truncated(Path, Size, end) : std::wstring();
}

std::wstring OpenProblem(const std::wstring& Path, DWORD Error)
{
    if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
        return L"The WebView2 loader library was not found: " + Path +
               L". Reinstall the program so that the 32-bit WebView2Loader.dll is in that place.";
    return L"The WebView2 loader library could not be read: " + Path + L". " + LastErrorText(Error) + L".";
}

std::wstring ContentProblem(const std::wstring& Path)
{
    TFileHandle file(::CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsValid() || !::GetFileSizeEx(file.Get(), &size))
        return OpenProblem(Path, ::GetLastError());
    if (size.QuadPart == 0)
        return L"The WebView2 loader library is an empty file (0 bytes): " + Path +
               L". Replace it with an intact copy of WebView2Loader.dll.";
    std::vector<unsigned char> head(static_cast<size_t>(std::min<ULONGLONG>(size.QuadPart, HeaderWindow)));
    DWORD read = 0;
    if (!::ReadFile(file.Get(), head.data(), static_cast<DWORD>(head.size()), &read, nullptr))
        return OpenProblem(Path, ::GetLastError());
    head.resize(read);
    return ImageProblem(THeaderReader(std::move(head)), static_cast<ULONGLONG>(size.QuadPart), Path);
}

std::wstring VersionProblem(const std::wstring& Path, const TVersionNumber& Minimum)
{
    DWORD ignored = 0;
    DWORD bytes = ::GetFileVersionInfoSizeW(Path.c_str(), &ignored);
    std::vector<unsigned char> data(bytes);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (bytes == 0 || !::GetFileVersionInfoW(Path.c_str(), 0, bytes, data.data()) ||
        !::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD)
        return L"The WebView2 loader library has no version information: " + Path +
               L". Replace it with WebView2Loader.dll " + Minimum.ToString() + L" or later.";
    TVersionNumber version{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                           HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
    if (version < Minimum)
        return L"The WebView2 loader library is version " + version.ToString() +
               L", older than the oldest version this program works with, " + Minimum.ToString() + L": " +
               Path + L". Replace it with WebView2Loader.dll " + Minimum.ToString() + L" or later.";
    return {};
}

} // namespace

std::wstring LoaderLibraryFileProblem(const std::wstring& Path, const TVersionNumber& Minimum)
{
    DWORD attributes = ::GetFileAttributesW(Path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return OpenProblem(Path, ::GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return L"The WebView2 loader library is a folder, not a file: " + Path +
               L". Remove the folder and put the 32-bit WebView2Loader.dll there.";
    std::wstring problem = ContentProblem(Path);
    return problem.empty() ? VersionProblem(Path, Minimum) : problem;
}

} // namespace wv
