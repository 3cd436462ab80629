# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers (package
# g++-mingw-w64-i686), POSIX thread model.  Programs built with it run
# under Wine through cmake/wine-run, CMake's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
# "x86": the name Windows itself gives this processor; KavlonFlags keys the
# SSE2 arithmetic of 32-bit builds on it.
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KAVLON_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")
