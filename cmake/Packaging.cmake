# CPack: one Debian package, orvane_<version>_<arch>.deb, holding the library, its headers and
# CMake and pkg-config files, and the tool with its manual page. `cpack -G DEB` in a build tree
# configured with -DCMAKE_INSTALL_PREFIX=/usr makes it.

set(ORVANE_PACKAGE_MAINTAINER "Orvane developers <orvane@orvane.dev>"
    CACHE STRING "The Maintainer field of the Debian package")

# The installed changelog names the package version; both must move together.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog _orvane_changelog_top LIMIT_COUNT 1)
if(NOT _orvane_changelog_top MATCHES "^orvane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with \"${_orvane_changelog_top}\"; "
                        "its newest entry must be for version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PNG image-reading library and command-line tool")
set(CPACK_PACKAGE_CONTACT ${ORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents the lines; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvane loads PNG files, checks their chunks and chunk order, decodes every
colour type and bit depth into a device-independent bitmap, and draws it,
alpha-blended where the image has alpha, on a device context.

This package holds the C++20 library with its headers, its CMake package
(orvane::orvane) and pkg-config file, and the orvane tool, which prints what
a load reports and converts or draws PNG files into BMP files.")
# The tool's own libraries come from dpkg-shlibdeps; building against the static library and its
# headers needs the inflater's development files (the CMake package looks for ZLIB, or for
# libdeflate or libisal through pkg-config).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ORVANE_INFLATER STREQUAL "isal")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libisal-dev, pkg-config")
elseif(ORVANE_INFLATER STREQUAL "libdeflate")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdeflate-dev, pkg-config")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "zlib1g-dev")
endif()

include(CPack)
