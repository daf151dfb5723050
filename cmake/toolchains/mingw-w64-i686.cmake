# Cross-build for 32-bit Windows (i686) with Debian's MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FGEN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Programs built here run under Wine as the x86_64 ones do (the prefix is a
# 64-bit one, which runs 32-bit programs where Wine's 32-bit part, wine32, is
# installed: scripts/test-windows.sh runs them only there).
get_filename_component(FGEN_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FGEN_WINE_RUN})
