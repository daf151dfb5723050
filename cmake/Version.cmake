# What identifies the program everywhere: the one version number (the
# top-level project()'s VERSION) and the desktop's application id, which names
# the desktop entry, the AppStream metadata and the icon. Programs get both
# from "Version.h" by linking fgen_version.
set(FGEN_APP_ID io.github.fgen_panel.FgenPanel)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${PROJECT_BINARY_DIR}/generated/Version.h @ONLY)
add_library(fgen_version INTERFACE)
target_include_directories(fgen_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
