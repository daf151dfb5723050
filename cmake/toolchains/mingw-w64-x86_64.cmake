# Cross-build for Windows (x86_64) with Debian's MinGW-w64, the -posix
# compilers (std::thread and std::mutex need their thread model). Programs are
# linked statically: they need no DLL beyond those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FGEN_MINGW_TRIPLE x86_64-w64-mingw32)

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

# Programs built here run under Wine, in a private prefix and behind the guard
# that keeps the machine's own serial ports out of reach (CTest, gtest
# discovery).
get_filename_component(FGEN_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FGEN_WINE_RUN})
