# Warnings for every target of the project; -Werror when ORVANE_WERROR is on (CI turns it on).
function(orvane_set_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ORVANE_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
            $<$<BOOL:${ORVANE_WERROR}>:-Werror>)
    endif()
endfunction()
