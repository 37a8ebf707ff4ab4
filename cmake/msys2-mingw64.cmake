# MSYS2's 64-bit MinGW-w64 GCC (the MINGW64 environment), for the x64 loader
# fixture of the native 32-bit build. Its folder is given and the compilers are
# taken from it by their full paths: the shell that builds is MINGW32's, whose
# PATH names only the 32-bit tools (tests/fakes/webview2loader/CMakeLists.txt
# puts this folder first on the PATH of the fixture's build, for the DLLs that
# GCC's own programs load).
# CMake's trial builds read this file again and need the folder as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZAFIREL_MINGW64_BIN)
if(NOT ZAFIREL_MINGW64_BIN)
    message(FATAL_ERROR "msys2-mingw64.cmake needs ZAFIREL_MINGW64_BIN, MSYS2's mingw64/bin folder")
endif()
foreach(tool IN ITEMS gcc g++ windres)
    string(TOUPPER ${tool} name)
    find_program(zafirel_mingw64_${name} NAMES ${tool} PATHS ${ZAFIREL_MINGW64_BIN} NO_DEFAULT_PATH)
    if(NOT zafirel_mingw64_${name})
        message(FATAL_ERROR "no ${tool} in ZAFIREL_MINGW64_BIN=${ZAFIREL_MINGW64_BIN}")
    endif()
endforeach()
set(CMAKE_C_COMPILER ${zafirel_mingw64_GCC})
set(CMAKE_CXX_COMPILER ${zafirel_mingw64_G++})
set(CMAKE_RC_COMPILER ${zafirel_mingw64_WINDRES})
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
