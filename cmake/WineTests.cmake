# GoogleTest programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
# The build's DLLs all land in one output directory, where the tests also run.
function(add_wine_gtest name)
  cmake_parse_arguments(T "" "FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
  if(NOT T_FILTER)
    set(T_FILTER "*")
  endif()
  add_wine_gtest_run(${name} ${name} "${T_FILTER}")
endfunction()

# A run of a test program in a process of its own, optionally with its own
# environment (for state that a library fixes when it loads).
function(add_wine_gtest_run name program filter)
  add_test(NAME ${name}
           COMMAND ${program} --gtest_brief=1 --gtest_filter=${filter}
           WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  # A filter that matches nothing must not pass as a green run.
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "\\] 0 tests from")
  if(ARGN)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARGN}")
  endif()
endfunction()
