# Cross-compiles the 32-bit Windows program on Linux with Debian's clang in its
# MinGW mode, linked by lld, its resources compiled by llvm-windres: a second
# compiler for the same code, with MinGW-w64's headers and the C++ library of
# the GCC build (i686-w64-mingw32.cmake), so that both builds link the same
# libstdc++ 12 and the size trims hold for both.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(triple i686-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# Without a target llvm-windres writes x64 resources, which the linker refuses.
find_program(zafirel_llvm_windres NAMES llvm-windres llvm-windres-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
set(CMAKE_RC_COMPILER ${zafirel_llvm_windres})
set(CMAKE_RC_FLAGS_INIT "--target=pe-i386")
# Only MinGW-w64's own folder: without a sysroot clang searches /usr/include
# and /usr/lib too, the Linux host's.
set(CMAKE_SYSROOT /usr/${triple})
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The posix GCC's own folder (crtbegin.o, libgcc, libstdc++ and its headers).
# Clang finds no GCC there by itself: it looks for a folder named as a version,
# and Debian names it 12-posix.
execute_process(COMMAND ${triple}-g++-posix -print-libgcc-file-name OUTPUT_VARIABLE libgcc
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${libgcc}")
    message(FATAL_ERROR "i686-w64-mingw32-clang.cmake takes libstdc++ from ${triple}-g++-posix, which did not "
                        "name its folder (g++-mingw-w64-i686; scripts/setup installs it)")
endif()
get_filename_component(gcc_dir ${libgcc} DIRECTORY)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${gcc_dir}/include/c++ ${gcc_dir}/include/c++/${triple}
                                          ${gcc_dir}/include/c++/backward)
# GCC defines this for MinGW and clang 14 does not: without it libstdc++'s
# header defines std::type_info::operator== inline and a Debug build links it
# twice, the header's and the library's.
set(CMAKE_CXX_FLAGS_INIT "-D__GXX_TYPEINFO_EQUALITY_INLINE=0")
# -B: GCC's crtbegin.o and crtend.o, which register the frames its unwinder
# reads; -pthread: the posix GCC's libgcc_eh needs winpthreads, which that GCC
# links by itself. Linked statically as the GCC build is, needing only
# Windows' own DLLs (and WebView2Loader.dll at run time).
set(link_flags "-fuse-ld=lld -B${gcc_dir} -L${gcc_dir} -pthread -static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
