# Adds every immediate sub-folder of DIR (relative to the calling folder) that
# has a CMakeLists.txt.
function(vq_add_modules dir)
  set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  file(GLOB children RELATIVE ${base} ${base}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${base}/${child} AND EXISTS ${base}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# A GoogleTest executable registered with CTest. WINDOWS_SOURCES names the
# sources that also hold on Windows: a cross-build makes the executable of those
# alone (none: no executable) and registers it as one test run under Wine, in
# a fresh copy of the build's Wine prefix, since each Wine start costs seconds.
# SERVICE: under Wine the tests talk to the Linux stand-in service of the
# standin_service fixture, one test program at a time (tiny_service.h).
function(vq_add_gtest name)
  cmake_parse_arguments(T "SERVICE" "" "SOURCES;WINDOWS_SOURCES;LIBS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    if(NOT T_WINDOWS_SOURCES)
      return()
    endif()
    set(T_SOURCES ${T_WINDOWS_SOURCES})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING AND T_SERVICE)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/standin-service run ${VANTIQO_TEST_SERVICE_DIR}
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED "wine_prefix;standin_service"
      RESOURCE_LOCK standin_service ENVIRONMENT "VANTIQO_WINE_TEMPLATE=${VANTIQO_WINE_TEMPLATE}")
  elseif(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "VANTIQO_WINE_TEMPLATE=${VANTIQO_WINE_TEMPLATE}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# The payload tool (src/tools) that runs during the build: a cross-build takes
# the build machine's (cmake/HostTools.cmake). Sets TOOL to the command and
# TARGET to what a step using it depends on.
function(vq_payload_tool tool target)
  if(CMAKE_CROSSCOMPILING)
    set(${tool} ${VANTIQO_HOST_PAYLOAD_TOOL} PARENT_SCOPE)
    set(${target} vq_host_tools PARENT_SCOPE)
  else()
    set(${tool} vq_payload_tool PARENT_SCOPE)
    set(${target} vq_payload_tool PARENT_SCOPE)
  endif()
endfunction()

# Embeds files into TARGET as the table vq::detail::TABLE of
# common/embedded_resource_table.h; each of FILES is NAME=path.
function(vq_embed_files target table)
  cmake_parse_arguments(E "" "" "FILES" ${ARGN})
  vq_payload_tool(tool tool_target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${table}.cpp)
  set(paths)
  foreach(entry IN LISTS E_FILES)
    string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
    list(APPEND paths ${path})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${tool} embed ${out} --table ${table} ${E_FILES}
    DEPENDS ${tool_target} ${paths}
    COMMENT "Embedding ${table}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
