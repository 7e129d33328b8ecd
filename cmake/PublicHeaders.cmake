# The public surface: the headers a consumer includes as <orvane/FOLDER/NAME.h>, installed under
# include/orvane/ and mirrored in the build tree for consumers that add this source tree with
# add_subdirectory(). No other header is public: the rest are the subsystems' internals. A header
# whose source is NAME.h.in is generated, with the project's version filled in. This is the one
# list: the install check reads it back from the build tree's public-headers.txt.
set(ORVANE_PUBLIC_HEADERS
    base/bitmap_bytes.h
    base/chunk_view.h
    base/events.h
    base/export.h
    base/load_options.h
    base/load_reason.h
    base/records.h
    image/cpng.h
    image/version.h
    chunks/chunk_store.h
    platform/gdi.h
    platform/soft_device.h)

# Where a source folder's public headers are installed, when not under its own name
# (ORVANE_INSTALL_FOLDER_<source folder>); the includes between public headers follow. The
# ground's headers are installed beside cPNG's, where users have always included them from:
# <orvane/image/records.h>.
set(ORVANE_INSTALL_FOLDERS base)
set(ORVANE_INSTALL_FOLDER_base image)

# The build tree's include/orvane/ holds the public headers as they are installed (so their
# relative includes resolve), and the installed ones are taken from there; a header is written
# again whenever its source changes.
set(ORVANE_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set(ORVANE_PUBLIC_HEADERS_INSTALLED)
foreach(header IN LISTS ORVANE_PUBLIC_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    get_filename_component(name ${header} NAME)
    set(installed ${header})
    if(DEFINED ORVANE_INSTALL_FOLDER_${folder})
        set(installed ${ORVANE_INSTALL_FOLDER_${folder}}/${name})
    endif()
    list(APPEND ORVANE_PUBLIC_HEADERS_INSTALLED ${installed})

    set(source ${PROJECT_SOURCE_DIR}/${header})
    if(EXISTS ${source}.in)
        set(source ${source}.in)
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} content)
    foreach(from IN LISTS ORVANE_INSTALL_FOLDERS)
        string(REPLACE "\"../${from}/" "\"../${ORVANE_INSTALL_FOLDER_${from}}/" content
            "${content}")
    endforeach()
    if(source MATCHES "\\.in$")
        string(CONFIGURE "${content}" content @ONLY)
    endif()
    set(mirror ${ORVANE_BUILD_INCLUDE_DIR}/orvane/${installed})
    set(previous "")
    if(EXISTS ${mirror})
        file(READ ${mirror} previous)
    endif()
    if(NOT previous STREQUAL content)
        file(WRITE ${mirror} "${content}")
    endif()
endforeach()
list(JOIN ORVANE_PUBLIC_HEADERS_INSTALLED "\n" _orvane_public_list)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/public-headers.txt CONTENT "${_orvane_public_list}\n")
