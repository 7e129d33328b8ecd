# The kernel sets (base/kernel_set.h): each kernel source is compiled once per set, with the
# instruction-set flags of its set and ORVANE_KERNEL_SET naming it, into an object library of its
# own that the component takes in. The component chooses the set at run time, once per image;
# nothing is resolved by the loader (no ifunc, no target_clones). -DORVANE_SIMD=OFF builds the
# scalar set only, with no vector code and no processor test at all.
option(ORVANE_SIMD "Build the x86 vector kernel sets (SSE2, SSE4.1, AVX2) beside the scalar one"
    ON)

set(ORVANE_KERNEL_SOURCES
    decode/color_key_kernels.cpp
    decode/filter_kernels.cpp
    decode/row_kernels.cpp
    platform/adler32_kernels.cpp
    render/blend_kernels.cpp
    render/pixel_kernels.cpp)
if(NOT WIN32)
    # The software device context of the native build.
    list(APPEND ORVANE_KERNEL_SOURCES platform/soft_kernels.cpp)
endif()

set(_orvane_kernel_sets Scalar)
set(_orvane_simd_x86 OFF)
if(ORVANE_SIMD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    list(APPEND _orvane_kernel_sets SSE2 SSE41 AVX2)
    set(_orvane_simd_x86 ON)
    # Seen by every file that includes base/kernel_set.h: the library's and those of the tests
    # and the benchmark, which reach the kernel table directly.
    target_compile_definitions(orvane PRIVATE ORVANE_SIMD_X86=1)
    target_compile_definitions(orvane_internal INTERFACE ORVANE_SIMD_X86=1)
endif()
message(STATUS "orvane: kernel sets ${_orvane_kernel_sets}")

set(_orvane_kernel_flags_Scalar "")
set(_orvane_kernel_flags_SSE2 -msse2)
set(_orvane_kernel_flags_SSE41 -msse4.1)
set(_orvane_kernel_flags_AVX2 -mavx2)
# GCC for 64-bit Windows cannot realign the stack to 32 bytes, yet may spill 256-bit registers
# with aligned moves (its bug 54412); the assembler makes every such move an unaligned one.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND _orvane_kernel_flags_AVX2 -Wa,-muse-unaligned-vector-move)
endif()

foreach(_set IN LISTS _orvane_kernel_sets)
    string(TOLOWER "orvane_kernels_${_set}" _target)
    add_library(${_target} OBJECT ${ORVANE_KERNEL_SOURCES})
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_features(${_target} PRIVATE cxx_std_20)
    target_compile_definitions(${_target} PRIVATE ORVANE_KERNEL_SET=${_set}
        ORVANE_KERNEL_VECTOR=$<IF:$<STREQUAL:${_set},Scalar>,0,1>
        $<$<BOOL:${_orvane_simd_x86}>:ORVANE_SIMD_X86=1>)
    target_compile_options(${_target} PRIVATE ${_orvane_kernel_flags_${_set}})
    set_target_properties(${_target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ${BUILD_SHARED_LIBS})
    orvane_set_warnings(${_target})
    target_sources(orvane PRIVATE $<TARGET_OBJECTS:${_target}>)
endforeach()
