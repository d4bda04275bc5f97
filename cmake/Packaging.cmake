# The Windows installer (NSIS) and the portable zip, both made by
#   cmake --build build --target package
# into build/packages/. What they ship is listed here, once.

# The console tools that ship beside the spooler.
set(ARDENVALE_CONSOLE_TOOLS vornlpr vornlpq vornlprm tolvanectl)

install(TARGETS TOLVANE VORN QUENTARO ${ARDENVALE_CONSOLE_TOOLS} RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

# The user guide ships as one HTML page with its pictures inside, which any
# Windows browser opens from the Start menu. The packages need it, and NSIS.
find_program(PANDOC pandoc)
find_program(MAKENSIS makensis)
if(NOT PANDOC OR NOT MAKENSIS)
  message(STATUS "pandoc or makensis not found: the user guide and the packages are not built")
  return()
endif()
file(GLOB guide_images ${CMAKE_SOURCE_DIR}/docs/images/*.png)
set(guide_html ${CMAKE_BINARY_DIR}/docs/user-guide.html)
add_custom_command(OUTPUT ${guide_html}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
  COMMAND ${PANDOC} --standalone --self-contained --metadata pagetitle=Ardenvale
          --css ${CMAKE_SOURCE_DIR}/docs/guide.css --lua-filter installed-links.lua
          -o ${guide_html} user-guide.md
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/docs
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/docs/guide.css
          ${CMAKE_SOURCE_DIR}/docs/installed-links.lua ${guide_images}
  VERBATIM)
add_custom_target(user_guide ALL DEPENDS ${guide_html})
install(FILES ${guide_html} DESTINATION .)

# The executable names, as the installer test and the uninstaller expect them.
set(ARDENVALE_INSTALLED_PROGRAMS TOLVANE.EXE VORN.DLL QUENTARO.DLL)
foreach(tool ${ARDENVALE_CONSOLE_TOOLS})
  list(APPEND ARDENVALE_INSTALLED_PROGRAMS ${tool}.exe)
endforeach()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Ardenvale)
set(CPACK_PACKAGE_VENDOR Ardenvale)
set(CPACK_PACKAGE_FILE_NAME Ardenvale-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# CPack finds our installer script (NSIS.template.in) here before its own.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake/nsis)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# Values the installer script uses (CPack passes on every CPACK_ variable).
set(CPACK_ARDENVALE_VERSION4 ${PROJECT_VERSION}.0)
set(CPACK_ARDENVALE_ICON ${CMAKE_SOURCE_DIR}/spooler/ui/tolvane.ico)
# The installer's name ends in -setup; the zip keeps the plain one.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/nsis/package_names.cmake)
include(CPack)
