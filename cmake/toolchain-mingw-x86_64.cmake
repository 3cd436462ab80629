# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (package
# g++-mingw-w64-x86-64), POSIX thread model.  Programs built with it run
# under Wine through cmake/wine-run, CMake's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
# "AMD64": the name Windows itself gives this processor (SSE2 is the
# floating-point arithmetic of x86-64 anyway).
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KAVLON_MINGW_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")
