# Clients bind to our DLLs by ordinal: their import library comes from a .def of
# "NAME @N NONAME" lines, not from the by-name .dll.a that CMake makes.
function(add_ordinal_import_library target def_file dll_name)
  set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${target}.a)
  add_custom_command(
    OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} -D ${dll_name} -d ${def_file} -l ${lib}
    DEPENDS ${def_file}
    COMMENT "Ordinal import library for ${dll_name}")
  add_custom_target(${target}_gen DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_gen)
  target_link_libraries(${target} INTERFACE ${lib})
endfunction()
