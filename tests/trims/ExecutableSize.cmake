# cmake -DEXECUTABLE=<file> -DLIMIT_KIB=<n> -P ExecutableSize.cmake
# Says the executable's size, and fails when it is above the bound.
file(SIZE "${EXECUTABLE}" bytes)
math(EXPR limit "${LIMIT_KIB} * 1024")
math(EXPR tenths "(${bytes} * 10 + 512) / 1024")
math(EXPR whole "${tenths} / 10")
math(EXPR fraction "${tenths} % 10")
set(size "${EXECUTABLE}: ${bytes} bytes (${whole}.${fraction} KiB), bound ${LIMIT_KIB} KiB")
if(bytes GREATER limit)
    message(FATAL_ERROR "${size}: too large. A size trim of the toolchain's library may have stopped "
                        "applying (src/trims), or new code pulled in a large part of it.")
endif()
message(STATUS "${size}")
