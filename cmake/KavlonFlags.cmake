# Compiler flags of every Kavlon target, through the interface target
# kavlon_flags.
#
# Floating point is part of the library's contract: every build gives the same
# doubles for the same inputs.  Hence no contraction into fused multiply-adds
# (-ffp-contract=off), never -ffast-math, and SSE2 arithmetic in 32-bit x86
# builds (no x87 extended-precision intermediates).  -fno-math-errno only lets
# sqrt and exp be treated as pure functions; it changes no result.
add_library(kavlon_flags INTERFACE)

# GCC and Clang only (MinGW-w64 for the Windows DLL): building the library
# with MSVC is not a goal.  The floating-point guard (src/fp/fpenv.h) is
# GNU extended asm, which MSVC does not compile (and has no inline assembly
# at all for x64), and the formulas' forced inlining is a GNU attribute.
# MSVC programs use the DLL and its import library like any other host;
# only compiling the library itself needs GCC or Clang.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "Kavlon is built with GCC or Clang (MinGW-w64 for Windows), "
                      "not ${CMAKE_CXX_COMPILER_ID}: the floating-point guard is GNU C++")
endif()
target_compile_options(kavlon_flags INTERFACE
  -ffp-contract=off -fno-math-errno
  -Wall -Wextra -Wconversion -Wshadow)
# (Emscripten's toolchain calls its WebAssembly target "x86": WebAssembly
# has IEEE double arithmetic of its own and no SSE.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" AND NOT EMSCRIPTEN)
  target_compile_options(kavlon_flags INTERFACE -msse2 -mfpmath=sse)
endif()
if(KAVLON_WERROR)
  target_compile_options(kavlon_flags INTERFACE -Werror)
endif()
