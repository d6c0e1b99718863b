# AUTOMOC does not rescan a target whose globbed file list grew (with Ninja its step depends only
# on the files it saw last time), so the first Q_OBJECT class of a folder would link without its
# moc code. When the list changes, the step's stamp is removed so that it runs again.
function(torvo_rescan_moc_on_new_files name sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${sources}")
    file(WRITE ${list_file} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# torvo_library(<name> DIRS <dir>... [QT] [DEPS <target>...])
# A static library of every .cpp in the given folders (relative to the current source dir).
# QT turns on moc/rcc for window classes; logic libraries leave it off and stay free of Qt.
function(torvo_library name)
  cmake_parse_arguments(ARG "QT" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// this library has no sources yet\n")
    list(APPEND sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  # A shared object built from these libraries exports only what is marked for it (the plug-in's
  # nine functions), so the loader relocates no symbol of ours. The sanitizer build keeps the
  # default: its checks of dynamic types compare type information across the program and the
  # plug-in, which both hold these classes.
  if(NOT TORVO_SANITIZE)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    torvo_rescan_moc_on_new_files(${name} "${sources}")
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# torvo_test(<name> DIRS <dir>... DEPS <target>...)
# One GoogleTest program per tests/<folder>; tests are discovered when ctest runs.
function(torvo_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  torvo_rescan_moc_on_new_files(${name} "${sources}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # Discovery splits a list given as PROPERTIES, so every test got only the first variable; the
  # environment is set on the discovered tests by a script ctest includes after them. The leak
  # suppressions for system libraries hold for a plain ctest run too, not only for scripts/test.
  # Tests run with a home and XDG folders of their own, so they never touch the user's settings,
  # documents or single-instance locks (a running Torvo would otherwise make a tested one quit).
  set(home ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(user_env "HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/runtime")
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;TORVO_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TORVO_LIB_DIR=${CMAKE_BINARY_DIR}/lib;TORVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0;${user_env}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()
