#include "uWVLibraryFile.h"

#include "uWVSystem.h"

#include <windows.h>
#include <winver.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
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

// Bounds-checked reads from bytes of the file: its headers, or a part the headers point at.
class TByteReader
{
public:
    explicit TByteReader(std::vector<unsigned char> Bytes) : FBytes(std::move(Bytes)) {}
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

// Where the optional header and the section table lie, once the headers are sound.
struct TImageHeaders
{
    ULONGLONG Optional = 0;
    IMAGE_FILE_HEADER File{};
    ULONGLONG SectionTable() const { return Optional + File.SizeOfOptionalHeader; }
};

// The bytes the image's own headers say it occupies: headers and every section's raw data.
bool ImageEnd(const TByteReader& Head, ULONGLONG Optional, const IMAGE_FILE_HEADER& File, ULONGLONG& End)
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

std::wstring ImageProblem(const TByteReader& Head, ULONGLONG Size, const std::wstring& Path,
                          TImageHeaders& Headers)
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
    if (end > Size)
        return Truncated(Path, Size, end);
    Headers = {optional, file};
    return {};
}

std::wstring OpenProblem(const std::wstring& Path, DWORD Error)
{
    if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
        return L"The WebView2 loader library was not found: " + Path +
               L". Reinstall the program so that the 32-bit WebView2Loader.dll is in that place.";
    return L"The WebView2 loader library could not be read: " + Path + L". " + LastErrorText(Error) + L".";
}

// -- The version resource, read where the headers place it: the system's
// version functions would load the whole file as a data library twice to find
// the same few bytes (some 4 ms under Wine, against 0.2 ms for these reads).

constexpr WORD VersionResourceType = 16; // RT_VERSION
// The fixed part this check reads lies in a version resource's first hundred bytes.
constexpr DWORD VersionResourceHead = 256;
constexpr DWORD FixedFileInfoSignature = 0xFEEF04BD;

// The file offset of the image's bytes at relative virtual address `Rva`, and
// how many of them the file holds from there (a section's tail may exist only in memory).
struct TFileSpan
{
    ULONGLONG Offset = 0;
    DWORD Available = 0;
};

std::optional<TFileSpan> FileSpanOf(const TByteReader& Head, const TImageHeaders& Headers, DWORD Rva)
{
    for (WORD i = 0; i < Headers.File.NumberOfSections; ++i)
    {
        IMAGE_SECTION_HEADER section;
        if (!Head.Read(Headers.SectionTable() + i * sizeof(section), section))
            return std::nullopt;
        if (Rva >= section.VirtualAddress && Rva - section.VirtualAddress < section.SizeOfRawData)
            return TFileSpan{ULONGLONG(section.PointerToRawData) + (Rva - section.VirtualAddress),
                             section.SizeOfRawData - (Rva - section.VirtualAddress)};
    }
    return std::nullopt;
}

// Up to `Size` of the image's bytes at `Rva`, as far as the file holds them.
std::optional<TByteReader> ReadImageBytes(HANDLE File, const TByteReader& Head, const TImageHeaders& Headers,
                                          DWORD Rva, DWORD Size)
{
    std::optional<TFileSpan> span = FileSpanOf(Head, Headers, Rva);
    if (!span)
        return std::nullopt;
    std::vector<unsigned char> bytes(std::min(Size, span->Available));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(span->Offset);
    at.OffsetHigh = static_cast<DWORD>(span->Offset >> 32);
    DWORD read = 0;
    if (!::ReadFile(File, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at))
        return std::nullopt;
    bytes.resize(read);
    return TByteReader(std::move(bytes));
}

std::optional<IMAGE_DATA_DIRECTORY> ResourceDirectory(const TByteReader& Head, const TImageHeaders& Headers)
{
    const ULONGLONG entry = Headers.Optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                            IMAGE_DIRECTORY_ENTRY_RESOURCE * sizeof(IMAGE_DATA_DIRECTORY);
    DWORD directories = 0;
    IMAGE_DATA_DIRECTORY resources{};
    if (!Head.Read(Headers.Optional + offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes), directories) ||
        directories <= IMAGE_DIRECTORY_ENTRY_RESOURCE || entry + sizeof(resources) > Headers.SectionTable() ||
        !Head.Read(entry, resources) || resources.VirtualAddress == 0 || resources.Size == 0)
        return std::nullopt;
    return resources;
}

// An entry of a resource directory: its name or number, and the offset of what
// it leads to within the resource section, the high bit marking a directory.
struct TResourceDirectoryEntry
{
    DWORD Name;
    DWORD OffsetToData;
};
constexpr DWORD ResourceSubdirectory = 0x80000000;

// The entry numbered `Id` (or the first one, for none) of the directory at `Directory`.
std::optional<TResourceDirectoryEntry> ResourceEntry(const TByteReader& Section, DWORD Directory,
                                                     std::optional<WORD> Id)
{
    IMAGE_RESOURCE_DIRECTORY header;
    if (!Section.Read(Directory, header))
        return std::nullopt;
    // Named entries come first, then numbered ones.
    const DWORD first = Id ? header.NumberOfNamedEntries : 0;
    const DWORD count = DWORD(header.NumberOfNamedEntries) + header.NumberOfIdEntries;
    for (DWORD i = first; i < count; ++i)
    {
        TResourceDirectoryEntry entry;
        if (!Section.Read(ULONGLONG(Directory) + sizeof(header) + i * sizeof(entry), entry))
            return std::nullopt;
        if (!Id || entry.Name == *Id)
            return entry;
    }
    return std::nullopt;
}

// Where the version resource's bytes lie: its type and its name lead to
// directories, its first language to the data.
std::optional<IMAGE_RESOURCE_DATA_ENTRY> VersionResource(const TByteReader& Section)
{
    struct TLevel
    {
        std::optional<WORD> Id;
        bool Directory;
    };
    const TLevel levels[] = {
        {VersionResourceType, true}, {WORD(VS_VERSION_INFO), true}, {std::nullopt, false}};
    DWORD offset = 0;
    for (const TLevel& level : levels)
    {
        std::optional<TResourceDirectoryEntry> entry = ResourceEntry(Section, offset, level.Id);
        if (!entry || ((entry->OffsetToData & ResourceSubdirectory) != 0) != level.Directory)
            return std::nullopt;
        offset = entry->OffsetToData & ~ResourceSubdirectory;
    }
    IMAGE_RESOURCE_DATA_ENTRY data;
    if (!Section.Read(offset, data))
        return std::nullopt;
    return data;
}

// A version resource begins with its length, its value's length and its type
// (three words) and its key; its value, the fixed file information, follows
// at the next 32-bit boundary.
std::optional<VS_FIXEDFILEINFO> FixedFileInfo(const TByteReader& Resource)
{
    WORD valueLength = 0;
    if (!Resource.Read(sizeof(WORD), valueLength) || valueLength < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    ULONGLONG at = 3 * sizeof(WORD);
    for (WORD c = 1; c != 0; at += sizeof(c))
        if (!Resource.Read(at, c))
            return std::nullopt;
    VS_FIXEDFILEINFO info;
    if (!Resource.Read((at + 3) & ~ULONGLONG(3), info) || info.dwSignature != FixedFileInfoSignature)
        return std::nullopt;
    return info;
}

std::optional<TVersionNumber> FileVersion(HANDLE File, const TByteReader& Head, const TImageHeaders& Headers)
{
    std::optional<IMAGE_DATA_DIRECTORY> resources = ResourceDirectory(Head, Headers);
    std::optional<TByteReader> section =
        resources ? ReadImageBytes(File, Head, Headers, resources->VirtualAddress, resources->Size)
                  : std::nullopt;
    std::optional<IMAGE_RESOURCE_DATA_ENTRY> data = section ? VersionResource(*section) : std::nullopt;
    std::optional<TByteReader> resource = data ? ReadImageBytes(File, Head, Headers, data->OffsetToData,
                                                                std::min(data->Size, VersionResourceHead))
                                               : std::nullopt;
    std::optional<VS_FIXEDFILEINFO> info = resource ? FixedFileInfo(*resource) : std::nullopt;
    if (!info)
        return std::nullopt;
    return TVersionNumber{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                          HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

std::wstring VersionProblem(const std::optional<TVersionNumber>& Version, const std::wstring& Path,
                            const TVersionNumber& Minimum)
{
    if (!Version)
        return L"The WebView2 loader library has no version information: " + Path +
               L". Replace it with WebView2Loader.dll " + Minimum.ToString() + L" or later.";
    if (*Version < Minimum)
        return L"The WebView2 loader library is version " + Version->ToString() +
               L", older than the oldest version this program works with, " + Minimum.ToString() + L": " +
               Path + L". Replace it with WebView2Loader.dll " + Minimum.ToString() + L" or later.";
    return {};
}

std::wstring ContentProblem(const std::wstring& Path, const TVersionNumber& Minimum)
{
    TFileHandle file(::CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsValid() || !::GetFileSizeEx(file.Get(), &size))
        return OpenProblem(Path, ::GetLastError());
    if (size.QuadPart == 0)
        return L"The WebView2 loader library is an empty file (0 bytes): " + Path +
               L". Replace it with an intact copy of WebView2Loader.dll.";
    std::vector<unsigned char> bytes(static_cast<size_t>(std::min<ULONGLONG>(size.QuadPart, HeaderWindow)));
    DWORD read = 0;
    if (!::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return OpenProblem(Path, ::GetLastError());
    bytes.resize(read);
    const TByteReader head(std::move(bytes));
    TImageHeaders headers;
    std::wstring problem = ImageProblem(head, static_cast<ULONGLONG>(size.QuadPart), Path, headers);
    return problem.empty() ? VersionProblem(FileVersion(file.Get(), head, headers), Path, Minimum) : problem;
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
    return ContentProblem(Path, Minimum);
}

} // namespace wv
