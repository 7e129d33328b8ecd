# Cross build for 32-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-i686-win32).
# Usage: cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_orvane_triplet i686-w64-mingw32)
set(ORVANE_MINGW_TRIPLET ${_orvane_triplet})
find_program(CMAKE_C_COMPILER NAMES ${_orvane_triplet}-gcc-win32 ${_orvane_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_orvane_triplet}-g++-win32 ${_orvane_triplet}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_orvane_triplet}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_orvane_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the compiler runtime needs is linked in, so that the DLL and the test clients
# import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
