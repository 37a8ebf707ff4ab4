// libstdc++ raises its containers' and strings' errors through one object of
// throw functions. The logic_error family it throws keeps its text in the old
// copy-on-write string, so that one object drags in two whole instantiations
// of std::string (old and new) and std::random_device: about 84 KiB, a third
// of the executable as it ships, for errors this program never names. No code of ours
// catches them by type: a window procedure or a handler of the runtime's
// calls stops them with catch (...), drops the message or the call and
// writes one line to the debug output, which names no exception (the
// environment options answer E_OUTOFMEMORY instead). So here each throw
// function throws the same kind of failure without that baggage: bad_alloc
// and its kin as the library does, the others as one small exception whose
// what() is the library's own text (printf-style details left unformatted).
//
// Only the program links this; the test binaries keep libstdc++'s own. If
// the linker ever reports these defined twice, some code needs a throw
// function of the library that is missing here: add it below.
#include "LibraryVersion.h"

#include <exception>
#include <new>
#include <typeinfo>

#if defined(__GLIBCXX__)
namespace
{
class TLibraryError final : public std::exception
{
public:
    explicit TLibraryError(const char* What) noexcept : FWhat(What ? What : "standard library error") {}
    const char* what() const noexcept override { return FWhat; }

private:
    const char* FWhat; // the library passes string literals
};
} // namespace

namespace std
{
void __throw_bad_alloc()
{
    throw bad_alloc();
}
void __throw_bad_array_new_length()
{
    throw bad_array_new_length();
}
void __throw_bad_cast()
{
    throw bad_cast();
}
void __throw_bad_typeid()
{
    throw bad_typeid();
}
void __throw_bad_exception()
{
    throw bad_exception();
}
void __throw_logic_error(const char* What)
{
    throw TLibraryError(What);
}
void __throw_domain_error(const char* What)
{
    throw TLibraryError(What);
}
void __throw_invalid_argument(const char* What)
{
    throw TLibraryError(What);
}
void __throw_length_error(const char* What)
{
    throw TLibraryError(What);
}
void __throw_out_of_range(const char* What)
{
    throw TLibraryError(What);
}
void __throw_out_of_range_fmt(const char* What, ...)
{
    throw TLibraryError(What);
}
void __throw_runtime_error(const char* What)
{
    throw TLibraryError(What);
}
void __throw_range_error(const char* What)
{
    throw TLibraryError(What);
}
void __throw_overflow_error(const char* What)
{
    throw TLibraryError(What);
}
void __throw_underflow_error(const char* What)
{
    throw TLibraryError(What);
}
} // namespace std
#endif
