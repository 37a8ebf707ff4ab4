// Small owners for the Win32 resources the double touches.
#pragma once
#include <windows.h>

#include <utility>

namespace wv2fake
{

class ScopedHandle
{
public:
    explicit ScopedHandle(HANDLE handle) noexcept : FHandle(handle) {}
    ~ScopedHandle()
    {
        if (Valid())
            CloseHandle(FHandle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    bool Valid() const noexcept { return FHandle && FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const noexcept { return FHandle; }
    // Hands the handle to a caller that closes it (or leaves it open on purpose).
    HANDLE Release() noexcept { return std::exchange(FHandle, nullptr); }

private:
    HANDLE FHandle;
};

class PaintScope
{
public:
    explicit PaintScope(HWND window) noexcept : FWindow(window) { FDc = BeginPaint(window, &FPaint); }
    ~PaintScope() { EndPaint(FWindow, &FPaint); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    HDC Dc() const noexcept { return FDc; }

private:
    HWND FWindow;
    PAINTSTRUCT FPaint{};
    HDC FDc = nullptr;
};

// Selects a (stock) GDI object into a DC and puts the old one back.
class SelectScope
{
public:
    SelectScope(HDC dc, HGDIOBJ object) noexcept : FDc(dc), FOld(SelectObject(dc, object)) {}
    ~SelectScope() { SelectObject(FDc, FOld); }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC FDc;
    HGDIOBJ FOld;
};

class ExclusiveLock
{
public:
    explicit ExclusiveLock(SRWLOCK& lock) noexcept : FLock(lock) { AcquireSRWLockExclusive(&FLock); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&FLock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& FLock;
};

// The double's own module, for its window classes.
HINSTANCE ThisModule() noexcept;

} // namespace wv2fake
