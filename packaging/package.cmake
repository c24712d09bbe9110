# `make package`: a Debian package, maglim_VERSION_ARCH.deb, built by CPack,
# that lintian --pedantic accepts and that two builds make byte for byte
# alike.

# Debian compresses the manual pages (the French one in man/fr) and the
# changelog (gzip -9n: no name or time stamp) and ships the licence as the
# copyright file.
set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
# compress_man_pages(VARIABLE FOLDER PAGE...): each PAGE gzipped into
# FOLDER, their paths in VARIABLE.
function(compress_man_pages variable folder)
  set(compressed)
  foreach(page IN LISTS ARGN)
    get_filename_component(page_name ${page} NAME)
    set(page_gz ${folder}/${page_name}.gz)
    add_custom_command(OUTPUT ${page_gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND gzip -9n -c ${page} > ${page_gz}
      DEPENDS ${page} VERBATIM)
    list(APPEND compressed ${page_gz})
  endforeach()
  set(${variable} ${compressed} PARENT_SCOPE)
endfunction()
compress_man_pages(MAN_PAGES_GZ ${package_docs} ${MAN_PAGES})
compress_man_pages(FRENCH_MAN_PAGES_GZ ${package_docs}/fr ${FRENCH_MAN_PAGES})
set(CHANGELOG_GZ ${package_docs}/changelog.gz)
add_custom_command(OUTPUT ${CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_docs}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CHANGELOG_GZ}
  DEPENDS packaging/changelog VERBATIM)
add_custom_target(package_docs ALL
  DEPENDS ${MAN_PAGES_GZ} ${FRENCH_MAN_PAGES_GZ} ${CHANGELOG_GZ})
install(FILES ${MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT package_docs EXCLUDE_FROM_ALL)
install(FILES ${FRENCH_MAN_PAGES_GZ}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1
  COMPONENT package_docs EXCLUDE_FROM_ALL)
install(FILES ${CHANGELOG_GZ} packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT package_docs EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME maglim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The programs and the README, with the compressed manual pages in place of
# the plain ones, the changelog and the copyright file.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};maglim;program;/"
  "${CMAKE_BINARY_DIR};maglim;package_docs;/")

# File times come from SOURCE_DATE_EPOCH: the caller's, or else the release
# date on the changelog's trailer line, which a clone and a release tarball
# both hold; read when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "
execute_process(COMMAND \"${PROJECT_SOURCE_DIR}/tools/release-date\"
    \"${PROJECT_SOURCE_DIR}/packaging/changelog\"
  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR epoch STREQUAL \"\")
  message(FATAL_ERROR \"no SOURCE_DATE_EPOCH and no release date in the changelog\")
endif()
set(ENV{SOURCE_DATE_EPOCH} \${epoch})
")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for its own architecture, and dpkg-shlibdeps
# must look up that architecture's libraries.
if(MAGLIM_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MAGLIM_DEB_ARCH})
  file(APPEND ${CPACK_PROJECT_CONFIG_FILE}
    "set(ENV{DEB_HOST_ARCH} ${MAGLIM_DEB_ARCH})\n")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "maglim developers <maglim-devel@example.org>")
# The run-time dependencies (libf2c2 among them) come from the binaries;
# maglim-plan --plot runs gnuplot when it is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(MAGLIM_PRIVATE_LIBRARY_DIR)
  # An unpacked library is found there, and its package named by hand.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MAGLIM_PRIVATE_LIBRARY_DIR})
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsep0 (>= 1.2.1)")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnuplot-nox | gnuplot")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "pixel scale and limiting magnitude for astronomical imaging")
# The summary is the first line of the control file's Description; this is
# the rest, which CPack indents.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"maglim is a console calculator for amateur astronomers who image the sky
with a telescope and a CCD or CMOS camera. For one instrument set-up
(aperture, focal ratio, pixel size, seeing) and one exposure plan (total
time and number of sub-exposures) it prints the angular size of one pixel
on the sky in arcseconds and the faintest stellar magnitude that the plan
reaches. The dialogue is in French; answers can be typed, piped in or sent
by a script.
.
maglim-plan compares many plans in one command, from options with units
(lists and ranges of apertures, pixel sizes, exposures, sub-exposure
counts, read noise and sky brightness), on the same model, as a table, as
CSV or as a plot drawn by gnuplot.")

include(CPack)
