# Renders a manual page as man(1) would on a UTF-8 terminal, with every groff
# warning turned on, and fails if groff says anything at all.
#   cmake -DPAGE=path/to/page.1 -P check_man_page.cmake
find_program(GROFF groff REQUIRED)
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww ${PAGE}
  OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings RESULT_VARIABLE status TIMEOUT 30)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff warns:\n${warnings}(exit status ${status})")
endif()
if(rendered STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff printed no page")
endif()
