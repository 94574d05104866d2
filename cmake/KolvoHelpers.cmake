include(GoogleTest)

# A static library built from every source of the given folders.
function(kv_glob_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINK;INCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.S)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# One GoogleTest executable per test folder, built from every *_test.cpp in
# it and registered test by test with ctest, which runs each test in a process
# of its own: a fault in one test cannot hide the others, and --gtest_filter
# runs a single one by hand. A file with a main() of its own is named in
# OWN_MAIN and becomes a program of its own.
function(kv_add_test_dir dir)
  cmake_parse_arguments(ARG "" "" "LINK;OWN_MAIN" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  string(REPLACE "/" "_" prefix "${dir}")
  foreach(own IN LISTS ARG_OWN_MAIN)
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${own})
    list(REMOVE_ITEM tests ${src})
    get_filename_component(stem ${src} NAME_WE)
    kv_test_program(test_${prefix}_${stem} ${dir} "${ARG_LINK}" ${src})
  endforeach()
  if(tests)
    kv_test_program(test_${prefix} ${dir} "${ARG_LINK};GTest::gtest_main" ${tests})
  endif()
endfunction()

function(kv_test_program target dir link)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ${link} kvtestsupport GTest::gtest)
  # Helpers shared by several suites live in tests/support.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    KV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
    KV_BUILD_DIR="${CMAKE_BINARY_DIR}")
  # Labelled by folder ("core_cdvd"), so that a part of the suite runs alone.
  string(REPLACE "/" "_" label "${dir}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${label})
  # Tests named *_guest_test start guestrun on the guest ROMs.
  if("${ARGN}" MATCHES "_guest_test\\.cpp")
    set_property(GLOBAL APPEND PROPERTY KV_GUEST_RUNNER_TESTS ${target})
  endif()
endfunction()
