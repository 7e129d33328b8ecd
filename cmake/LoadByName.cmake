# A library the code loads by name on its first use instead of linking it: on Linux, where its
# file name is fixed, a process that never calls it starts without loading and binding it.
#
#   orvane_load_by_name(TARGET OPTION DOC SONAME INCLUDES LINKED [SCOPE PUBLIC|PRIVATE])
#
# OPTION (ON by default on Linux, OFF elsewhere) chooses. When on, TARGET is compiled with
# OPTION=1 and OPTION's SONAME macro naming the file (ORVANE_BIND_X -> ORVANE_X_SONAME), sees the
# headers in INCLUDES and links the loader; when off, it links LINKED in SCOPE (PRIVATE unless
# given).
function(orvane_load_by_name target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "OPTION;DOC;SONAME;SCOPE;LINKED" "INCLUDES")
    if(NOT arg_SCOPE)
        set(arg_SCOPE PRIVATE)
    endif()
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        set(default ON)
    else()
        set(default OFF)
    endif()
    option(${arg_OPTION} "${arg_DOC} (Linux, ${arg_SONAME})" ${default})
    if(${arg_OPTION})
        string(REGEX REPLACE "^ORVANE_BIND_" "ORVANE_" prefix "${arg_OPTION}")
        target_compile_definitions(${target} PRIVATE ${arg_OPTION}=1
            ${prefix}_SONAME="${arg_SONAME}")
        target_include_directories(${target} ${arg_SCOPE} ${arg_INCLUDES})
        target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    else()
        target_link_libraries(${target} ${arg_SCOPE} ${arg_LINKED})
    endif()
endfunction()
