# The same 32-bit MinGW-w64 GCC as the cross build, natively on Windows in
# MSYS2's MINGW32 environment, where it is named without its target. No system
# name is set: CMake sees a Windows host building for itself, so the tests run
# as they are, with no emulator. MSYS2's GCC has the posix thread model that
# the cross build picks by name.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_RC_COMPILER windres)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-static-runtime.cmake)
