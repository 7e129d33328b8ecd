# AddressSanitizer and UndefinedBehaviorSanitizer for everything built after this point.
# Every report is fatal: the first error stops the program.
if(ORVANE_SANITIZE)
    set(_orvane_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${_orvane_san})
    add_link_options(${_orvane_san})
endif()
