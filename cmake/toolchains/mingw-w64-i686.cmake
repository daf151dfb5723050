# Cross-build for Windows (i686) with Debian's MinGW-w64, the -posix
# compilers (std::thread and std::mutex need their thread model). Programs are
# linked statically: they need no DLL beyond those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FGEN_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${FGEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FGEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FGEN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FGEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built, not run: this machine's Wine runs 64-bit programs only.
