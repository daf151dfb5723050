# fgen_vxi11_xdr(TARGET PROTOCOL_FILE): a static library of the XDR routines
# rpcgen makes from PROTOCOL_FILE, with its header (vxi11_rpc.h) on the
# include path of whoever links it, and the system's RPC library (libtirpc).
# Used by the program's tree and by the fuzz targets' own project.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIRPC REQUIRED IMPORTED_TARGET libtirpc)
find_program(RPCGEN rpcgen REQUIRED)

function(fgen_vxi11_xdr target protocol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/vxi11_rpc)
  file(MAKE_DIRECTORY ${out})
  # rpcgen names the header after its input, so it runs on a copy.
  add_custom_command(
    OUTPUT ${out}/vxi11_rpc.h ${out}/vxi11_rpc_xdr.c
    COMMAND ${CMAKE_COMMAND} -E copy ${protocol} ${out}/vxi11_rpc.x
    COMMAND ${CMAKE_COMMAND} -E rm -f vxi11_rpc.h vxi11_rpc_xdr.c
    COMMAND ${RPCGEN} -h -o vxi11_rpc.h vxi11_rpc.x
    COMMAND ${RPCGEN} -c -o vxi11_rpc_xdr.c vxi11_rpc.x
    DEPENDS ${protocol}
    WORKING_DIRECTORY ${out}
    COMMENT "rpcgen: VXI-11's XDR routines"
    VERBATIM)
  add_library(${target} STATIC ${out}/vxi11_rpc_xdr.c)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  # rpcgen's code declares a variable it does not always use.
  target_compile_options(${target} PRIVATE -w)
  target_include_directories(${target} PUBLIC ${out})
  target_link_libraries(${target} PUBLIC PkgConfig::TIRPC)
endfunction()
