# Clients bind to our DLLs by ordinal: their import library comes from the DLL's
# .def with every export marked NONAME ("NAME @N NONAME"), not from the by-name
# .dll.a that CMake makes. GetProcAddress by name still works on the DLL itself.
function(add_ordinal_import_library target def_file dll_name)
  file(READ ${def_file} exports)
  string(REGEX REPLACE "(@[0-9]+)" "\\1 NONAME" exports "${exports}")
  set(imp_def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(WRITE ${imp_def} "${exports}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})

  set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${target}.a)
  add_custom_command(
    OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} -D ${dll_name} -d ${imp_def} -l ${lib}
    DEPENDS ${imp_def}
    COMMENT "Ordinal import library for ${dll_name}")
  add_custom_target(${target}_gen DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_gen)
  target_link_libraries(${target} INTERFACE ${lib})
endfunction()
