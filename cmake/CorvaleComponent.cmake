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

# corvale_unity_sources(<target> <sources>...): compiles a library's sources in unity files of up
# to eight sources from one folder. Most of a source's compile time is parsing the standard and
# component headers it shares with its neighbours, so a first build takes well under half as long.
# A folder's sources share one screen group or one subsystem, so its names are kept apart; sources
# of different folders (whose shared helpers may carry the same names) never meet.
function(corvale_unity_sources target)
  if(NOT CORVALE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(source IN LISTS ARGN)
    get_filename_component(folder ${source} DIRECTORY)
    file(RELATIVE_PATH folder ${CMAKE_CURRENT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR chunk "${count_${key}} / 8")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${target}_${key}_${chunk}")
  endforeach()
endfunction()

# corvale_component(<folder-name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...])
#
# Every component is a static library named after its folder with dashes turned into
# underscores (corvale-core -> corvale_core). Sources are src/*.cpp, public headers live under
# include/corvale/<component>/, and tests/*_test.cpp become one GoogleTest executable. Tests that
# measure the heap with the fixture kit's meter live under tests/heap/ and become a second program,
# <target>_heap_tests: the meter replaces the global allocation functions, and the sanitizer's own
# (which report a mismatched new and delete) must stay in place for every other test.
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
  corvale_unity_sources(${target} ${sources})

  if(CORVALE_BUILD_TESTS AND CORVALE_UNIT_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    list(FILTER tests EXCLUDE REGEX "/tests/heap/")
    file(GLOB heap_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/heap/*.cpp)
    if(tests)
      corvale_component_tests(${target}_tests ${folder} "${ARG_TEST_DEPS}" ${tests})
    endif()
    if(heap_tests)
      corvale_component_tests(${target}_heap_tests ${folder} "${ARG_TEST_DEPS};corvale_heap_meter" ${heap_tests})
    endif()
  endif()
endfunction()

# corvale_component_tests(<program> <folder> <deps> <sources>...): one GoogleTest program of a
# component's tests, from inside its corvale_component call.
function(corvale_component_tests program folder deps)
  string(REPLACE "-" "_" target ${folder})
  add_executable(${program} ${ARGN})
  target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${program} PRIVATE ${target} ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
  corvale_test_program(${program})
  # Resolved at generate time, so the fixture kit may be declared after the components.
  target_link_libraries(${program} PRIVATE corvale_fixtures)
  target_compile_definitions(${program} PRIVATE
    CORVALE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${folder})
endfunction()
