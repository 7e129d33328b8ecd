# The project version is written in three more places: the Debian changelog, which versions the
# packages, CHANGELOG.md and the manual page. Each must name the version being built.
function(orvane_check_version_in file regex)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${file} _lines REGEX "${regex}" LIMIT_COUNT 1)
    if(NOT _lines)
        message(FATAL_ERROR "${file} has no entry for version ${PROJECT_VERSION}; "
                            "add one when the project version changes")
    endif()
endfunction()

string(REPLACE "." "\\." _orvane_version_regex "${PROJECT_VERSION}")
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog _orvane_changelog_top LIMIT_COUNT 1)
if(NOT _orvane_changelog_top MATCHES "^orvane \\(${_orvane_version_regex}\\) ")
    message(FATAL_ERROR "debian/changelog starts with \"${_orvane_changelog_top}\"; "
                        "its newest entry must be for version ${PROJECT_VERSION}")
endif()
orvane_check_version_in(CHANGELOG.md "^## ${_orvane_version_regex}$")
orvane_check_version_in(doc/orvane.1 "^\\.TH .*\"orvane ${_orvane_version_regex}\"")
