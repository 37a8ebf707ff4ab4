// The release of libstdc++ the size trims were written for. They replace
// functions that the library keeps in object files of their own (the throw
// functions in functexcept.o, the terminate handler in vterminate.o). Another
// release may move functions into or out of those objects: the linker then
// takes the library's object too and reports functions defined twice, or
// takes it in place of ours, and the executable silently grows by what the
// trims save.
#pragma once
#include <cstddef> // defines the library's version macros, if it is libstdc++

#if defined(__GLIBCXX__) && _GLIBCXX_RELEASE != 12
#error "The size trims were written for libstdc++ 12 (GCC 12). Compare what this release defines in \
functexcept.o and vterminate.o (nm -A $(g++ -print-file-name=libstdc++.a)) with what src/trims replaces, \
make the two lists match, then widen this check."
#endif
