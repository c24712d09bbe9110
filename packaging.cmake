# `make package`: a Debian package, maglim_VERSION_ARCH.deb, built by CPack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME maglim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The program and the README, with the compressed manual page in place of
# the plain one.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};maglim;program;/"
  "${CMAKE_BINARY_DIR};maglim;compressed_manual;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "maglim developers <maglim-devel@example.org>")
# The run-time dependencies (libf2c2 among them) come from the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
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
by a script.")

include(CPack)
