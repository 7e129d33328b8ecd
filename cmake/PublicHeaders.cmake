# The public surface: the headers a consumer includes as <orvane/FOLDER/NAME.h>, installed under
# include/orvane/ and mirrored in the build tree for consumers that add this source tree with
# add_subdirectory(). No other header is public: the rest are the subsystems' internals.
set(ORVANE_PUBLIC_HEADERS
    image/cpng.h
    image/events.h
    image/export.h
    image/records.h
    chunks/chunk_store.h
    platform/gdi.h
    platform/soft_device.h)

# The build tree's include/orvane/ holds copies of the public headers (folders kept, so their
# relative includes resolve); configure_file re-copies a header whenever it changes.
set(ORVANE_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
foreach(header IN LISTS ORVANE_PUBLIC_HEADERS)
    configure_file(${PROJECT_SOURCE_DIR}/${header} ${ORVANE_BUILD_INCLUDE_DIR}/orvane/${header}
        COPYONLY)
endforeach()
