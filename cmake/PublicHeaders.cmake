# The public surface: the headers a consumer includes as <orvane/FOLDER/NAME.h>, installed under
# include/orvane/ and mirrored in the build tree for consumers that add this source tree with
# add_subdirectory(). No other header is public: the rest are the subsystems' internals. A header
# whose source is NAME.h.in is generated, with the project's version filled in.
set(ORVANE_PUBLIC_HEADERS
    image/bitmap_bytes.h
    image/cpng.h
    image/events.h
    image/export.h
    image/load_options.h
    image/load_reason.h
    image/records.h
    image/version.h
    chunks/chunk_store.h
    platform/gdi.h
    platform/soft_device.h)

# The build tree's include/orvane/ holds the public headers (folders kept, so their relative
# includes resolve), and the installed ones are taken from there; configure_file writes a header
# again whenever its source changes.
set(ORVANE_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
foreach(header IN LISTS ORVANE_PUBLIC_HEADERS)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${header}.in)
        configure_file(${PROJECT_SOURCE_DIR}/${header}.in
            ${ORVANE_BUILD_INCLUDE_DIR}/orvane/${header} @ONLY)
    else()
        configure_file(${PROJECT_SOURCE_DIR}/${header} ${ORVANE_BUILD_INCLUDE_DIR}/orvane/${header}
            COPYONLY)
    endif()
endforeach()
