# What both MinGW-w64 toolchain files share; each sets FGEN_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first. The -posix compilers: std::thread and
# std::mutex need their thread model. Programs are linked statically: they
# need no DLL beyond those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${FGEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FGEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FGEN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FGEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in; release programs stripped (a
# third of the size).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
