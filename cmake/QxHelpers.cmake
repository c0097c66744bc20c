# qx_add_test(NAME SOURCES... [LIBS lib...] [MAIN target] [PROPERTIES ...]):
# one GoogleTest executable registered with CTest. MAIN names the library
# holding main() (default qx_testmain: the foundation's process objects;
# product tests use a main that owns the product's objects too). Each test
# carries the program's name as its label, so `ctest -L` picks programs.
function(qx_add_test name)
  cmake_parse_arguments(T "" "MAIN" "LIBS;PROPERTIES" ${ARGN})
  if(NOT T_MAIN)
    set(T_MAIN qx_testmain)
  endif()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${T_MAIN} GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Listed when ctest starts, not right after linking: running a program the
  # moment it is written races with the parallel build ("Text file busy").
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${name} ${T_PROPERTIES})
endfunction()
