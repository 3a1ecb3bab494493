# Installing like any Unix program: the programs in bin/, their manual pages,
# their bash completions, the sample issue; a Debian package made by
# CPack from the same rules; tests of the manual pages, the completion and the
# installed tree. Included at the end of the top-level CMakeLists.txt, once
# every target and enable_testing() exist.
include(GNUInstallDirs)
find_program(QEL_GZIP gzip REQUIRED)

set(QEL_MAINTAINER "Q.E.L. newsletter maintainers <maintainers@qel-newsletter.example>")
set(QEL_GENERATED ${PROJECT_BINARY_DIR}/packaging)

# Debian wants manual pages and changelogs compressed with gzip -9; -n leaves
# the name and time out so that the same sources give the same bytes.
function(qel_gzip file)
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${QEL_GZIP} -9nkf ${name}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${file}
    VERBATIM)
endfunction()

# The pages name the version and the examples' directory; a path is set as
# groff text, where a plain "-" would print as a hyphen, not a minus.
string(REPLACE "-" "\\-" QEL_MAN_DOCDIR "${CMAKE_INSTALL_FULL_DOCDIR}")
foreach(page qel-reader qel-press)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${QEL_GENERATED}/${page}.1 @ONLY)
  qel_gzip(${QEL_GENERATED}/${page}.1)
endforeach()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QEL_MAINTAINER})
string(TIMESTAMP QEL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${QEL_GENERATED}/changelog @ONLY)
qel_gzip(${QEL_GENERATED}/changelog)

add_custom_target(qel_install_files ALL DEPENDS
  ${QEL_GENERATED}/qel-reader.1.gz ${QEL_GENERATED}/qel-press.1.gz ${QEL_GENERATED}/changelog.gz)

# bash-completion looks in <prefix>/share/bash-completion/completions for
# /usr and, through XDG_DATA_DIRS, for /usr/local.
set(QEL_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(TARGETS qel-reader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QEL_GENERATED}/qel-reader.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/qel-reader DESTINATION ${QEL_COMPLETIONS_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/NEWS0001.QEL ${PROJECT_SOURCE_DIR}/examples/quarry-end.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${QEL_GENERATED}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(QEL_INSTALLED
  ${CMAKE_INSTALL_BINDIR}/qel-reader
  ${CMAKE_INSTALL_MANDIR}/man1/qel-reader.1.gz
  ${QEL_COMPLETIONS_DIR}/qel-reader
  ${CMAKE_INSTALL_DOCDIR}/examples/NEWS0001.QEL
  ${CMAKE_INSTALL_DOCDIR}/examples/quarry-end.txt
  ${CMAKE_INSTALL_DOCDIR}/copyright
  ${CMAKE_INSTALL_DOCDIR}/changelog.gz)

if(TARGET qel-press)
  install(TARGETS qel-press RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QEL_GENERATED}/qel-press.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/qel-press DESTINATION ${QEL_COMPLETIONS_DIR})
  list(APPEND QEL_INSTALLED
    ${CMAKE_INSTALL_BINDIR}/qel-press
    ${CMAKE_INSTALL_MANDIR}/man1/qel-press.1.gz
    ${QEL_COMPLETIONS_DIR}/qel-press)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel-reader)
set(CPACK_PACKAGE_CONTACT ${QEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen terminal reader for the Q.E.L. newsletter")
set(CPACK_PACKAGE_DESCRIPTION [[
qel-reader shows one issue of the Q.E.L. newsletter, the file NEWS0001.QEL
in the current directory, on any terminal of 80x25 or more: a framed menu
of the articles, moved with the cursor keys or the keypad digits, and each
article 21 lines a page.

qel-press builds such an issue from a plain UTF-8 text file, checks it,
lists and shows its articles, and previews the reader's screens.

A sample issue and its source come with the package.]])
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)

foreach(page qel-reader qel-press)
  add_test(NAME man_page_${page}_renders_without_warnings
    COMMAND ${CMAKE_COMMAND} -DPAGE=${QEL_GENERATED}/${page}.1 -P ${CMAKE_CURRENT_LIST_DIR}/check_man_page.cmake)
endforeach()
# The check itself must see a warning, or a silent groff would pass every page.
file(WRITE ${QEL_GENERATED}/warns.1 ".TH WARNS 1\n.SH NAME\nwarns \\- a page with an unknown request\n.XY\n")
add_test(NAME man_page_check_reports_a_warning
  COMMAND ${CMAKE_COMMAND} -DPAGE=${QEL_GENERATED}/warns.1 -P ${CMAKE_CURRENT_LIST_DIR}/check_man_page.cmake)
set_tests_properties(man_page_check_reports_a_warning PROPERTIES
  PASS_REGULAR_EXPRESSION "warns\\.1: groff warns:.*XY")

string(JOIN "\n" installed ${QEL_INSTALLED})
file(WRITE ${QEL_GENERATED}/installed-files.txt "${installed}\n")
add_test(NAME install_puts_every_file_in_place_and_the_programs_start
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPREFIX=${QEL_GENERATED}/install-test
          -DEXPECTED=${QEL_GENERATED}/installed-files.txt -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)

add_test(NAME qel_press_completion
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/completion/qel_press_completion_test.sh
          ${PROJECT_SOURCE_DIR}/completion/qel-press)
add_test(NAME qel_reader_completion
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/completion/qel_reader_completion_test.sh
          ${PROJECT_SOURCE_DIR}/completion/qel-reader)
