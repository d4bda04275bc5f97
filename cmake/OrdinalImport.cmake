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

# A DLL as it ships (NAME.DLL, exports from NAME's .def, NAME_BUILD defined while
# it compiles) and its ordinal import library `import_target` for clients, who
# get the DLL's public header directory with it.
function(add_ordinal_dll name def_file import_target)
  add_library(${name} SHARED ${ARGN} ${def_file})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} SUFFIX .DLL)
  target_compile_definitions(${name} PRIVATE ${name}_BUILD)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

  add_ordinal_import_library(${import_target} ${def_file} ${name}.DLL)
  target_include_directories(${import_target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(${import_target} ${name})
endfunction()
