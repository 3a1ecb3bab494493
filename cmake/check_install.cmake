# Installs the build into an empty prefix and compares what landed there,
# file by file, with the list the install rules promise.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DEXPECTED=list-file -DVERSION=x.y.z -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (exit status ${status})")
endif()

file(STRINGS ${EXPECTED} expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " expected "${expected}")
  string(REPLACE ";" "\n  " installed "${installed}")
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# The installed programs start: the reader refuses a non-terminal with its
# own message, and both name the project's version.
execute_process(COMMAND ${PREFIX}/bin/qel-reader INPUT_FILE /dev/null
  OUTPUT_QUIET ERROR_VARIABLE said RESULT_VARIABLE status TIMEOUT 30)
if(NOT status EQUAL 2 OR NOT said MATCHES "needs an interactive terminal")
  message(FATAL_ERROR "installed qel-reader: exit status ${status}, said: ${said}")
endif()
foreach(program qel-reader qel-press)
  if(EXISTS ${PREFIX}/bin/${program})
    execute_process(COMMAND ${PREFIX}/bin/${program} --version INPUT_FILE /dev/null
      OUTPUT_VARIABLE said RESULT_VARIABLE status TIMEOUT 30)
    if(NOT status EQUAL 0 OR NOT said MATCHES "(^|[^0-9.])${VERSION}([^0-9.]|$)")
      message(FATAL_ERROR "installed ${program} --version: exit status ${status}, said: ${said}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
