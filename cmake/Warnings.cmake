# Warnings for every target of the project; -Werror when ORVANE_WERROR is on (CI turns it on).
function(orvane_set_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ORVANE_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
            $<$<BOOL:${ORVANE_WERROR}>:-Werror>)
        # gcc 12 reports overlapping copies inside std::string's own operator+ at -O3 where there
        # are none (gcc bug 105329, fixed in gcc 13); the warning stays on for every other compiler.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
           AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-restrict)
        endif()
    endif()
endfunction()
