# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for std::thread).
# Usage: cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SNIPWRIGHT_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${SNIPWRIGHT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SNIPWRIGHT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SNIPWRIGHT_MINGW_TRIPLE}-windres)

# Appended, so a build can add the prefix of libraries it built itself (-DCMAKE_FIND_ROOT_PATH=...).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${SNIPWRIGHT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The build machine's pkg-config files describe its own (Linux) libraries: keep them out.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${SNIPWRIGHT_MINGW_TRIPLE}/lib/pkgconfig)

# Nothing to ship beside the binaries: the compiler's own runtime (libgcc, libstdc++, winpthread)
# is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine (scripts/wine-run.sh keeps a prefix of its own).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
