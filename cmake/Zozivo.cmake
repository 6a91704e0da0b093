# One static library per subsystem folder, built from every source file in it,
# so that adding a file never means editing a shared list.
function(zz_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  # A subfolder with a CMakeLists.txt of its own is a library of its own.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(l ${own_lists})
    get_filename_component(d ${l} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${d}/")
  endforeach()
  if(NOT srcs)
    # A subsystem whose code has not come yet still gives a library to link.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_precompile_headers(${name} PRIVATE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <vector> <string> <cstdint>)
endfunction()

# One test binary per subsystem, run by ctest with the offscreen platform.
# HEADLESS: the subsystem builds on Qt Core alone, and so does its test binary
# (a QCoreApplication, no widgets); a second test checks that it stays so.
# SHARDS n: its tests run as n ctest entries (<name>_1ofn ...), shares dealt
# by the tests' measured times in test-times.txt beside them (test_main.cpp,
# ZZ_SHARE), so that no entry comes near its limit on a machine whose every
# core is busy. Without it, one entry <name>.
# APART <entry>=<filter>...: the tests a (positive) filter names run in an
# entry of their own, <name>_<entry>, and in none of the shares.
# With shares or tests apart, <name>_split checks that every test of the
# binary runs in exactly one of the entries ctest has for it.
# Each entry leaves gtest's XML report under test-xml/<name> in the build,
# from which scripts/test-times writes the measured times.
function(zz_add_test_dir name)
  cmake_parse_arguments(ARG "HEADLESS" "SHARDS" "DEPS;APART" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  if(ARG_HEADLESS)
    target_link_libraries(test_${name} PRIVATE zz_testmain_core ${ARG_DEPS})
  else()
    target_link_libraries(test_${name} PRIVATE zz_testmain ${ARG_DEPS})
  endif()
  target_compile_options(test_${name} PRIVATE -Wall -Wno-unused-parameter)
  target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> <QtCore/QString>)
  set(env "QT_QPA_PLATFORM=offscreen")
  set(xml "${CMAKE_BINARY_DIR}/test-xml/${name}")
  set(apart)
  foreach(a ${ARG_APART})
    if(NOT a MATCHES "^([A-Za-z0-9_]+)=([^-=][^=]*)$")
      message(FATAL_ERROR "zz_add_test_dir(${name}): APART ${a} is not <entry>=<positive filter>")
    endif()
    set(entry ${name}_${CMAKE_MATCH_1})
    add_test(NAME ${entry} COMMAND test_${name} --gtest_filter=${CMAKE_MATCH_2})
    set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${env};GTEST_OUTPUT=xml:${xml}/${entry}.xml" TIMEOUT 900)
    list(APPEND apart "${CMAKE_MATCH_2}")
  endforeach()
  set(rest "*")
  if(apart)
    string(JOIN ":" rest ${apart})
    set(rest "-${rest}")
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS EQUAL 1)
    add_test(NAME ${name} COMMAND test_${name} --gtest_filter=${rest})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env};GTEST_OUTPUT=xml:${xml}/${name}.xml" TIMEOUT 900)
  else()
    foreach(i RANGE 1 ${ARG_SHARDS})
      set(entry ${name}_${i}of${ARG_SHARDS})
      add_test(NAME ${entry} COMMAND test_${name} --gtest_filter=${rest})
      set_tests_properties(${entry} PROPERTIES
                           ENVIRONMENT "${env};ZZ_SHARE=${i}/${ARG_SHARDS};ZZ_TEST_TIMES=${CMAKE_CURRENT_SOURCE_DIR}/test-times.txt;GTEST_OUTPUT=xml:${xml}/${entry}.xml"
                           TIMEOUT 900)
    endforeach()
  endif()
  if(apart OR ARG_SHARDS GREATER 1)
    add_test(NAME ${name}_split
             COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:test_${name}> -DBUILD=${CMAKE_BINARY_DIR}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckTestSplit.cmake)
    set_tests_properties(${name}_split PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  endif()
  if(ARG_HEADLESS)
    add_test(NAME ${name}_needs_qt_core_only
             COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:test_${name}> -P ${PROJECT_SOURCE_DIR}/cmake/CheckQtCoreOnly.cmake)
  endif()
endfunction()
