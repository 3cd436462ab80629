# The part of the MinGW-w64 cross builds that both Windows targets share;
# included by toolchain-mingw-i686.cmake and toolchain-mingw-x86_64.cmake
# once they have set KAVLON_MINGW_TRIPLE.
set(CMAKE_C_COMPILER ${KAVLON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVLON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVLON_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAVLON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links libgcc, libstdc++ and winpthread statically, so that
# it needs no DLL of the compiler at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a Wine prefix inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}")
