# corvale_test_program(<target>): compile settings every GoogleTest program shares.
function(corvale_test_program target)
  # Parsing GoogleTest and GoogleMock is most of a small test file's compile time; each test
  # program parses them once.
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  # In the sanitizer build the test code itself gains nothing from the optimizer, and -O0
  # compiles it about a quarter faster; the code under test keeps -O1.
  if(CORVALE_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# corvale_component(<folder-name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...])
#
# Every component is a static library named after its folder with dashes turned into
# underscores (corvale-core -> corvale_core). Sources are src/*.cpp, public headers live under
# include/corvale/<component>/, and tests/*_test.cpp become one GoogleTest executable.
# Globs are CONFIGURE_DEPENDS so adding a file needs no edit here.
function(corvale_component folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  string(REPLACE "-" "_" target ${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} STATIC ${sources})
  add_library(corvale::${target} ALIAS ${target})
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY CORVALE_LIBRARIES ${target})

  if(CORVALE_BUILD_TESTS AND CORVALE_UNIT_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      corvale_test_program(${target}_tests)
      # Resolved at generate time, so the fixture kit may be declared after the components.
      target_link_libraries(${target}_tests PRIVATE corvale_fixtures)
      target_compile_definitions(${target}_tests PRIVATE
        CORVALE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${folder})
    endif()
  endif()
endfunction()
