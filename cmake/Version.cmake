# The one version number is the top-level project()'s VERSION. Programs get it
# as kFgenVersion from "Version.h" by linking fgen_version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${PROJECT_BINARY_DIR}/generated/Version.h @ONLY)
add_library(fgen_version INTERFACE)
target_include_directories(fgen_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
