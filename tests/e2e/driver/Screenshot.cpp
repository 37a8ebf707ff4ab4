/*
 * Copies the whole virtual screen with GDI, waits for it to settle and stores it as a BMP file.
 * SaveScreen captures in turn into two Picture buffers, compares neighbouring captures, then
 * writes the newest one and checks it for a single colour. Failures travel as text: an empty
 * string from Capture or Write means success. The GDI handles live in small owners, because a
 * screen DC, a memory DC and a bitmap each need a different release call.
 */
#include "Screenshot.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace e2e
{

namespace
{
struct ScreenDcRelease
{
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
struct DcDelete
{
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ObjectDelete
{
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcRelease>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDelete>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectDelete>;

// Puts an object into a DC for one scope and puts the old one back at its end, so the bitmap is
// out of the DC again before GetDIBits reads it.
class Selection
{
public:
    Selection(HDC dc, HGDIOBJ object) : FDc(dc), FOld(SelectObject(dc, object)) {}
    ~Selection() { SelectObject(FDc, FOld); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC FDc;
    HGDIOBJ FOld;
};

std::wstring LastErrorText(const wchar_t* what)
{
    return std::wstring(what) + L" failed (error " + std::to_wstring(GetLastError()) + L")";
}

struct Picture
{
    int Width = 0;
    int Height = 0;
    DWORD Stride = 0;
    BITMAPINFOHEADER Header{};
    std::vector<BYTE> Pixels; // bottom-up rows, as BMP files keep them
};

std::wstring Capture(Picture& picture)
{
    // The virtual screen spans all monitors, so left and top are negative when a monitor lies left
    // of or above the primary one.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    picture.Width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    picture.Height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (picture.Width <= 0 || picture.Height <= 0)
        return L"the screen has no size";

    const ScreenDc screen(GetDC(nullptr));
    if (!screen)
        return LastErrorText(L"GetDC");
    const MemoryDc memory(CreateCompatibleDC(screen.get()));
    const Bitmap bitmap(CreateCompatibleBitmap(screen.get(), picture.Width, picture.Height));
    if (!memory || !bitmap)
        return LastErrorText(L"a bitmap as large as the screen");

    BITMAPINFOHEADER& header = picture.Header;
    header = {};
    header.biSize = sizeof header;
    header.biWidth = picture.Width;
    header.biHeight = picture.Height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of colour and a
    // stride of (15 + 3) & ~3 = 16.
    picture.Stride = (static_cast<DWORD>(picture.Width) * 3 + 3) & ~3u;
    picture.Pixels.assign(static_cast<size_t>(picture.Stride) * picture.Height, 0);
    {
        const Selection selected(memory.get(), bitmap.get());
        // CAPTUREBLT brings layered windows into the copy too.
        if (!BitBlt(memory.get(), 0, 0, picture.Width, picture.Height, screen.get(), left, top,
                    SRCCOPY | CAPTUREBLT))
            return LastErrorText(L"BitBlt from the screen");
    }
    // GetDIBits wants the bitmap selected into no DC.
    if (GetDIBits(memory.get(), bitmap.get(), 0, picture.Height, picture.Pixels.data(),
                  reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) != picture.Height)
        return LastErrorText(L"GetDIBits");
    return {};
}

// Compares the three colour bytes of each pixel with those of the first one and stops at the first
// difference; the padding at the row ends is not looked at.
bool OneColour(const Picture& picture)
{
    const BYTE* first = picture.Pixels.data();
    for (int y = 0; y < picture.Height; ++y)
    {
        const BYTE* row = first + static_cast<size_t>(y) * picture.Stride;
        for (int x = 0; x < picture.Width; ++x)
            if (!std::equal(row + x * 3, row + x * 3 + 3, first))
                return false;
    }
    return true;
}

std::wstring Write(const Picture& picture, const std::filesystem::path& file)
{
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42; // "BM"
    // The pixels start right behind the two headers, at 14 + 40 = 54 bytes.
    fileHeader.bfOffBits = sizeof fileHeader + sizeof picture.Header;
    fileHeader.bfSize = fileHeader.bfOffBits + static_cast<DWORD>(picture.Pixels.size());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
    out.write(reinterpret_cast<const char*>(&picture.Header), sizeof picture.Header);
    out.write(reinterpret_cast<const char*>(picture.Pixels.data()),
              static_cast<std::streamsize>(picture.Pixels.size()));
    out.close();
    // A failed open, write or close leaves the stream in a failed state, so one test after close
    // covers them all.
    return out ? std::wstring() : L"could not write " + file.wstring();
}
} // namespace

ShotResult SaveScreen(const std::filesystem::path& file, DWORD settleMs)
{
    // A window that has just come up may not have painted yet: the picture is
    // taken once two captures a moment apart agree, or when the time is up.
    const ULONGLONG start = GetTickCount64();
    Picture last;
    Picture now;
    ShotResult result;
    for (;;)
    {
        result.Error = Capture(now);
        if (!result.Error.empty())
            return result;
        // `last` starts empty, so the first capture cannot pass as settled on its own.
        if (now.Pixels == last.Pixels)
            break;
        if (GetTickCount64() - start > settleMs)
        {
            result.StillChanging = true;
            break;
        }
        // The newest capture becomes the one to compare with, and the next Capture overwrites the
        // older buffer.
        std::swap(last, now);
        Sleep(100);
    }
    result.Error = Write(now, file);
    result.OneColour = OneColour(now);
    return result;
}

} // namespace e2e
