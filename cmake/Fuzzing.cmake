# The fuzzing build: everything compiled for libFuzzer's coverage feedback, under
# AddressSanitizer and UndefinedBehaviorSanitizer; the targets link the fuzzing engine itself.
if(ORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORVANE_FUZZ needs clang (configure with CC=clang CXX=clang++)")
    endif()
    set(_orvane_fuzz -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_compile_options(${_orvane_fuzz} -g)
    add_link_options(-fsanitize=address,undefined)
endif()
