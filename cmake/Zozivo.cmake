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

# One test binary per subsystem; ctest runs it once with the offscreen platform.
# HEADLESS: the subsystem builds on Qt Core alone, and so does its test binary
# (a QCoreApplication, no widgets); a second test checks that it stays so.
function(zz_add_test_dir name)
  cmake_parse_arguments(ARG "HEADLESS" "" "DEPS" ${ARGN})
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
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
  if(ARG_HEADLESS)
    add_test(NAME ${name}_needs_qt_core_only
             COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:test_${name}> -P ${PROJECT_SOURCE_DIR}/cmake/CheckQtCoreOnly.cmake)
  endif()
endfunction()
