# What `cmake --install` puts under the prefix: the library, its public headers under
# include/orvane/ (folders kept, so their relative includes resolve), the orvane tool with its
# manual page and bash completion, the CMake package (orvane::orvane), orvane.pc, the licence and
# the changelog.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvane)
set(ORVANE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/orvane)

foreach(header IN LISTS ORVANE_PUBLIC_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${ORVANE_BUILD_INCLUDE_DIR}/orvane/${header}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvane/${folder})
endforeach()

# Installed consumers include <orvane/image/cpng.h>.
target_include_directories(orvane PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS orvane EXPORT orvaneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARGET orvane_tool)
    install(TARGETS orvane_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The CMake package: find_package(orvane CONFIG REQUIRED) gives orvane::orvane.
install(EXPORT orvaneTargets NAMESPACE orvane:: FILE orvaneTargets.cmake
    DESTINATION ${ORVANE_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/orvaneConfig.cmake
    INSTALL_DESTINATION ${ORVANE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvaneConfig.cmake ${PROJECT_BINARY_DIR}/orvaneConfigVersion.cmake
    DESTINATION ${ORVANE_INSTALL_CMAKEDIR})

# orvane.pc finds its prefix from its own place, so the installed tree can move (a temporary
# prefix, or /usr inside the Debian package). A static library needs its inflater at link time.
file(RELATIVE_PATH ORVANE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ORVANE_PC_TO_PREFIX "${ORVANE_PC_TO_PREFIX}")
# The inflater's package: zlib, libdeflate or libisal, as -DORVANE_INFLATER chose.
set(_orvane_inflater_pc zlib)
if(ORVANE_INFLATER STREQUAL "libdeflate")
    set(_orvane_inflater_pc libdeflate)
elseif(ORVANE_INFLATER STREQUAL "isal")
    set(_orvane_inflater_pc libisal)
endif()
# The parallel inflater of threaded builds goes on with zlib's raw inflate.
if(ORVANE_THREADS AND NOT _orvane_inflater_pc STREQUAL "zlib")
    string(APPEND _orvane_inflater_pc ", zlib")
endif()
if(BUILD_SHARED_LIBS)
    set(ORVANE_PC_REQUIRES "Requires.private: ${_orvane_inflater_pc}")
else()
    set(ORVANE_PC_REQUIRES "Requires: ${_orvane_inflater_pc}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvane.pc.in ${PROJECT_BINARY_DIR}/orvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The manual page is installed compressed, as Debian wants it.
find_program(ORVANE_GZIP gzip)
function(orvane_install_compressed source name destination)
    if(ORVANE_GZIP)
        set(copy ${PROJECT_BINARY_DIR}/compressed/${name})
        set(out ${copy}.gz)
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
            COMMAND ${ORVANE_GZIP} -9nf ${copy}
            DEPENDS ${source} VERBATIM)
        add_custom_target(orvane_gzip_${name} ALL DEPENDS ${out})
        install(FILES ${out} DESTINATION ${destination})
    else()
        install(FILES ${source} DESTINATION ${destination} RENAME ${name})
    endif()
endfunction()

if(TARGET orvane_tool)
    orvane_install_compressed(${PROJECT_SOURCE_DIR}/doc/orvane.1 orvane.1
        ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/orvane.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orvane)
    # The manual page lists the subcommands and options that --help prints.
    if(ORVANE_BUILD_TESTS)
        add_test(NAME ManualPage.MatchesHelp
            COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_manual.sh
                    $<TARGET_FILE:orvane_tool> ${PROJECT_SOURCE_DIR}/doc/orvane.1)
        set_tests_properties(ManualPage.MatchesHelp PROPERTIES LABELS native)
    endif()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${ORVANE_INSTALL_DOCDIR})
