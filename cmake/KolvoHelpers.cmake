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

# One GoogleTest executable per *_test.cpp in a folder, each registered with
# ctest. Separate executables keep a fault in one suite from hiding the others.
function(kv_add_test_dir dir)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  string(REPLACE "/" "_" prefix "${dir}")
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    set(target test_${prefix}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
    # Helpers shared by several suites live in tests/support.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${target} PRIVATE
      KV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
      KV_BUILD_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    # Tests named *_guest_test start guestrun on the guest ROMs.
    if(stem MATCHES "_guest_test$")
      set_property(GLOBAL APPEND PROPERTY KV_GUEST_RUNNER_TESTS ${target})
    endif()
  endforeach()
endfunction()
