# cmake -DBINARY=<file> -P CheckQtCoreOnly.cmake
# Fails when the binary loads a Qt library other than Qt Core, naming them.
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${BINARY} failed")
endif()
string(REGEX MATCHALL "libQt6[A-Za-z]+" qt "${deps}")
list(REMOVE_DUPLICATES qt)
list(REMOVE_ITEM qt libQt6Core)
if(qt)
  message(FATAL_ERROR "${BINARY} loads more than Qt Core: ${qt}")
endif()
