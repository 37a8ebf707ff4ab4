// What a 32-bit stdcall callee pops: each argument rounded up to 4 bytes, a
// reference (REFIID) travelling as a pointer. Only meaningful on x86.
#pragma once
#include <windows.h>

#include <cstddef>
#include <type_traits>

namespace wv2fake
{

template <class F>
struct StackBytes;

template <class R, class... A>
struct StackBytes<R(STDMETHODCALLTYPE*)(A...)>
{
    template <class X>
    static constexpr std::size_t Of()
    {
        if constexpr (std::is_reference_v<X>)
            return sizeof(void*);
        else
            return (sizeof(X) + 3) / 4 * 4;
    }
    static constexpr std::size_t value = (Of<A>() + ... + 0);
};

} // namespace wv2fake
