// A kernel handle with one owner, closed when the owner goes.
#pragma once
#include <windows.h>

#include <utility>

namespace e2e
{

// Moving empties the source, so two objects never close the same handle; the destructor and move
// assignment both release through Reset.
class ScopedHandle
{
public:
    explicit ScopedHandle(HANDLE handle = nullptr) noexcept : FHandle(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        // Self-move would otherwise close the handle and leave null.
        if (this != &other)
        {
            Reset();
            FHandle = std::exchange(other.FHandle, nullptr);
        }
        return *this;
    }

    // Win32 calls report failure as null or, like CreateFile, as INVALID_HANDLE_VALUE; neither
    // gets closed.
    bool Valid() const noexcept { return FHandle && FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const noexcept { return FHandle; }
    void Reset() noexcept
    {
        if (Valid())
            CloseHandle(FHandle);
        // Cleared so that a later Reset, the destructor's included, cannot close it twice.
        FHandle = nullptr;
    }

private:
    HANDLE FHandle;
};

} // namespace e2e
