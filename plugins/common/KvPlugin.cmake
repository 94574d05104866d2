include_guard(GLOBAL)

# kv_add_plugin(<name> SOURCES ... [DEFINES ...] [HIDE symbol...] [BESIDE_PROGRAM])
#
# A plug-in library lib<name>.so in <build>/plugins. BESIDE_PROGRAM also
# links it into <build>/bin/plugins, the program's default plug-ins folder,
# so a first start of build/bin/kolvo finds it there. Only the functions the
# plug-in interface declares are exported; HIDE keeps the named ones out of
# the export table (through a linker version script), which is how the test
# variants leave one export out without a second copy of their source.
# Every plug-in target is listed in the global property KV_PLUGIN_TARGETS.
function(kv_add_plugin name)
  cmake_parse_arguments(ARG "BESIDE_PROGRAM" "" "SOURCES;DEFINES;HIDE" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/core ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_compile_definitions(${name} PRIVATE KV_PLUGIN_LIBRARY ${ARG_DEFINES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(ARG_HIDE)
    list(JOIN ARG_HIDE "; " hidden)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    file(WRITE ${script} "{\n  global: *;\n  local: ${hidden};\n};\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  if(ARG_BESIDE_PROGRAM)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/plugins
      COMMAND ${CMAKE_COMMAND} -E create_symlink ../../plugins/lib${name}.so ${CMAKE_BINARY_DIR}/bin/plugins/lib${name}.so
      VERBATIM)
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_PLUGIN_TARGETS ${name})
endfunction()
