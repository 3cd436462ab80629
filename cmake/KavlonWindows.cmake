# Windows specifics of the shared library: Kavlon.dll with the export table
# of src/frame/kavlon.def, the version resource src/info/kavlon.rc, and no
# run-time dependence on the compiler's DLLs.  Included from src/.
enable_language(RC)

set(_kavlon_def "${CMAKE_CURRENT_SOURCE_DIR}/frame/kavlon.def")
target_sources(kavlon PRIVATE "${_kavlon_def}" "${CMAKE_CURRENT_SOURCE_DIR}/info/kavlon.rc")
# windres reads the generated version data.
target_include_directories(kavlon PRIVATE "${PROJECT_BINARY_DIR}/src/info")

# The .def file alone decides what is exported: without dllexport on the
# definitions the compiler emits no export directives of its own (which in
# the 32-bit build would add decorated Name@N aliases).
target_compile_definitions(kavlon PRIVATE KAVLON_STATIC)

set_target_properties(kavlon PROPERTIES
  OUTPUT_NAME Kavlon
  PREFIX ""
  # The import library Kavlon.lib, for MinGW and MSVC-style linkers alike
  # (made below).
  IMPORT_PREFIX ""
  IMPORT_SUFFIX ".lib"
  # The DLL and every test program share one folder, where Windows looks
  # for a program's DLLs first.
  RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin"
  LINK_DEPENDS "${_kavlon_def}")

target_link_options(kavlon PRIVATE
  # libgcc, libstdc++ and winpthread go into the DLL: it imports only
  # Windows' own DLLs.
  -static
  "LINKER:--no-undefined"
  "LINKER:--exclude-all-symbols")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Resolve each plain name of the .def file to its stdcall symbol
  # (_DensityAir@28) without a warning per name.
  target_link_options(kavlon PRIVATE "LINKER:--enable-stdcall-fixup")
  set(_kavlon_machine i386)
else()
  set(_kavlon_machine i386:x86-64)
endif()
# The linker's own import library (GNU format) is replaced by one in the
# short import format, which MinGW and MSVC-style linkers both take, in 32
# bits with the stdcall decoration that callers compiled against kavlon.h
# refer to (cmake/KavlonImplib.cmake).
find_program(KAVLON_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool)
if(NOT KAVLON_LLVM_DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool not found: it makes Kavlon.lib (apt-get install llvm-14)")
endif()
add_custom_command(TARGET kavlon POST_BUILD
  COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DDLLTOOL=${KAVLON_LLVM_DLLTOOL}" "-DMACHINE=${_kavlon_machine}"
          "-DDEF=${_kavlon_def}" "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:kavlon>,;>" -DDLL_NAME=Kavlon.dll
          "-DIMPLIB=$<TARGET_LINKER_FILE:kavlon>" "-DWORK=${CMAKE_CURRENT_BINARY_DIR}"
          -P "${PROJECT_SOURCE_DIR}/cmake/KavlonImplib.cmake"
  VERBATIM)
unset(_kavlon_machine)

# The services of the information message, USER32's message box and
# VERSION's version-resource functions, are loaded when Info first runs
# (src/info/platform_win32.cpp): the DLL imports neither, so loading it
# loads no window system under the host's floating-point settings.
unset(_kavlon_def)
