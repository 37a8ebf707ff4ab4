// libstdc++'s default terminate handler demangles the name of the exception's
// type and prints it on stderr, which this windowed program does not have; its
// demangler and printf are about 75 KiB, nearly a third of the executable as
// it ships. In its place, end at once, as that handler does after printing.
// Only the program links this: the test binaries keep the default handler
// and its message.
#include "LibraryVersion.h"

#include <cstdlib>

#if defined(__GLIBCXX__)
namespace __gnu_cxx
{
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx
#endif
