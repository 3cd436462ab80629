# Installation, the CMake package Kavlon (find_package(Kavlon) gives the
# imported target Kavlon::kavlon; the components batch and uncertainty give
# the C++ static libraries Kavlon::batch and Kavlon::uncertainty), the
# pkg-config file kavlon.pc (the C library) and the Debian packages made by
# CPack.
#
# Install components, one per Debian package:
#   Runtime      libkavlon.so.1 (Linux) or Kavlon.dll (Windows)     libkavlon1
#   Development  header, libkavlon.so link or Kavlon.lib and
#                Kavlon.def, CMake package, kavlon.pc; on Linux
#                the C++ headers and static libraries              libkavlon-dev
#   Tools        the kavlon command and its manual page              kavlon-tools
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KAVLON_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Kavlon")

install(TARGETS kavlon EXPORT KavlonTargets
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Runtime NAMELINK_COMPONENT Development
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development)
install(FILES include/kavlon.h "${PROJECT_BINARY_DIR}/include/kavlon_version.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT Development)
if(WIN32)
  # The export table with its ordinals, for hosts that bind by ordinal or
  # make their own import library (lib /def:Kavlon.def).
  install(FILES src/frame/kavlon.def DESTINATION "${CMAKE_INSTALL_LIBDIR}" RENAME Kavlon.def
          COMPONENT Development)
endif()
install(EXPORT KavlonTargets NAMESPACE Kavlon:: DESTINATION "${KAVLON_CMAKE_DIR}" COMPONENT Development)

# ---- The C++ libraries: Kavlon::batch and Kavlon::uncertainty ---------------
# Static libraries, installed on Linux by Kavlon's own build (a parent
# project that adds Kavlon with add_subdirectory builds the batch library
# only when it links it, and installs the C library alone).  Each is an
# export set of its own, loaded by KavlonConfig.cmake only when its
# component is asked for, with its dependencies: a project that uses
# Kavlon::kavlon alone needs neither Highway nor C++.
#
#   Kavlon::batch        libkavlon_kernels.a, kavlon/batch.hpp and
#                        kavlon/batch_detail.hpp; on x86-64 it links
#                        Highway's hwy::hwy (processor detection,
#                        libhwy.so.1 at run time)
#   Kavlon::uncertainty  libkavlon_unc.a, kavlon/uncertainty.hpp,
#                        kavlon/moist_air.hpp (humidity, the density
#                        equation's editions, compiled in kavlon_core) and the
#                        formula templates it evaluates over the derivative
#                        type, in include/kavlon/internal/{air,flow,unc}
#   Kavlon::internal_core  libkavlon_core.a, the library's compiled routines
#                        (the reference viscosity of the LFE, the nozzle's
#                        calibration conditions) that both link; not for
#                        direct use
#
# The uncertainty headers are compiled in the user's program, so the
# formulas' floating-point rules go with them: no contraction into fused
# multiply-adds (and SSE2 arithmetic on 32-bit x86), as in the library's
# own build (cmake/KavlonFlags.cmake); otherwise a budget's value would not
# be the export's double.
set(KAVLON_PACKAGE_COMPONENTS "")
set(KAVLON_COMPONENTS_NEEDING_BATCH "")
set(KAVLON_BATCH_NEEDS_HWY OFF)
if(PROJECT_IS_TOP_LEVEL AND NOT WIN32)
  set(_kavlon_internal_include "${CMAKE_INSTALL_INCLUDEDIR}/kavlon/internal")
  set_target_properties(kavlon_core PROPERTIES EXPORT_NAME internal_core)
  install(TARGETS kavlon_core EXPORT KavlonInternalTargets
          ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development)
  install(EXPORT KavlonInternalTargets NAMESPACE Kavlon:: DESTINATION "${KAVLON_CMAKE_DIR}"
          COMPONENT Development)

  if(TARGET kavlon_kernels)
    list(APPEND KAVLON_PACKAGE_COMPONENTS batch)
    get_target_property(_kavlon_batch_libs kavlon_kernels INTERFACE_LINK_LIBRARIES)
    if("hwy::hwy" IN_LIST _kavlon_batch_libs)
      set(KAVLON_BATCH_NEEDS_HWY ON)
    endif()
    set_target_properties(kavlon_kernels PROPERTIES EXPORT_NAME batch)
    install(TARGETS kavlon_kernels EXPORT KavlonBatchTargets
            ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
            INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
    install(FILES include/kavlon/batch.hpp include/kavlon/batch_detail.hpp include/kavlon/choice.hpp
            DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kavlon" COMPONENT Development)
    install(EXPORT KavlonBatchTargets NAMESPACE Kavlon:: DESTINATION "${KAVLON_CMAKE_DIR}"
            COMPONENT Development)
  endif()

  list(APPEND KAVLON_PACKAGE_COMPONENTS uncertainty)
  # Where the uncertainty library links the batch library (its Monte Carlo
  # through the kernels), the component brings that one too.
  get_target_property(_kavlon_unc_links kavlon_unc LINK_LIBRARIES)
  get_target_property(_kavlon_unc_ilinks kavlon_unc INTERFACE_LINK_LIBRARIES)
  if("${_kavlon_unc_links};${_kavlon_unc_ilinks}" MATCHES "kavlon_kernels|Kavlon::batch")
    list(APPEND KAVLON_COMPONENTS_NEEDING_BATCH uncertainty)
  endif()
  set_target_properties(kavlon_unc PROPERTIES EXPORT_NAME uncertainty)
  set(_kavlon_fp -ffp-contract=off)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    list(APPEND _kavlon_fp -msse2 -mfpmath=sse)
  endif()
  foreach(_o IN LISTS _kavlon_fp)
    set_property(TARGET kavlon_unc APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
                 "$<INSTALL_INTERFACE:$<$<COMPILE_LANGUAGE:C,CXX>:${_o}>>")
  endforeach()
  install(TARGETS kavlon_unc EXPORT KavlonUncertaintyTargets
          ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
          INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" "${_kavlon_internal_include}")
  # kavlon/moist_air.hpp (humidity, the editions, the ranges) is compiled
  # into libkavlon_core.a, which both components link.
  install(FILES include/kavlon/uncertainty.hpp include/kavlon/moist_air.hpp
          DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kavlon" COMPONENT Development)
  # Every header of the folders whose templates uncertainty.hpp reaches
  # (the formulas and the engine), under the include paths they use
  # ("air/density.h").
  foreach(_dir IN ITEMS air flow unc)
    install(DIRECTORY "src/${_dir}/" DESTINATION "${_kavlon_internal_include}/${_dir}"
            COMPONENT Development FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(EXPORT KavlonUncertaintyTargets NAMESPACE Kavlon:: DESTINATION "${KAVLON_CMAKE_DIR}"
          COMPONENT Development)
endif()

configure_package_config_file(cmake/KavlonConfig.cmake.in
  "${PROJECT_BINARY_DIR}/KavlonConfig.cmake" INSTALL_DESTINATION "${KAVLON_CMAKE_DIR}")
# Same major version; the version file also rejects a consumer whose pointer
# size differs from the build's (a 32-bit host cannot load a 64-bit library).
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KavlonConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/KavlonConfig.cmake" "${PROJECT_BINARY_DIR}/KavlonConfigVersion.cmake"
        DESTINATION "${KAVLON_CMAKE_DIR}" COMPONENT Development)

# kavlon.pc.  Installed under /usr (a distribution package) it names that
# prefix; anywhere else the prefix is found from the file's own place
# (${pcfiledir}), so that `cmake --install --prefix DIR` to any DIR gives a
# working file and no path of the build machine is written into it.
if(NOT WIN32)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(KAVLON_PC_PREFIX "/usr")
  else()
    file(RELATIVE_PATH _kavlon_pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" _kavlon_pc_up "${_kavlon_pc_up}")
    set(KAVLON_PC_PREFIX "\${pcfiledir}/${_kavlon_pc_up}")
  endif()
  configure_file(cmake/kavlon.pc.in "${PROJECT_BINARY_DIR}/kavlon.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/kavlon.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
          COMPONENT Development)
endif()

# ---- Debian packages ------------------------------------------------------
# scripts/package configures a build with -DCMAKE_INSTALL_PREFIX=/usr
# -DKAVLON_DEBIAN=ON and runs `cpack -G DEB` in it.
option(KAVLON_DEBIAN "Install the Debian documentation files (copyright, changelog) of each package" OFF)
set(KAVLON_PACKAGE_MAINTAINER "Kavlon maintainers <kavlon@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")
set(KAVLON_PACKAGE_HOMEPAGE "" CACHE STRING
    "Homepage field of the Debian packages (empty: none; the project has no public home page yet)")
if(NOT KAVLON_DEBIAN OR WIN32)
  return()
endif()

# Debian's hardening of what the packages install, as dpkg-buildflags gives
# it with hardening=+all: fortified C library calls and the whole relocation
# table bound at load and then read-only.  Neither changes any arithmetic.
target_compile_definitions(kavlon_flags INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
target_link_options(kavlon_flags INTERFACE LINKER:-z,relro LINKER:-z,now)

set(KAVLON_DEB_RELEASE 1)
set(KAVLON_DEB_PACKAGES libkavlon${PROJECT_VERSION_MAJOR} libkavlon-dev kavlon-tools)
set(KAVLON_DEB_COMPONENTS Runtime Development Tools)

# The symbols file of libkavlon1: every export of the version script,
# present since this first packaged release.  With it (and the shlibs file
# that CPack adds) a program built against the library gets
# Depends: libkavlon1 (>= 1.0.4).
file(READ "${PROJECT_SOURCE_DIR}/src/frame/kavlon.map" _kavlon_map)
string(REGEX REPLACE ".*global:(.*)local:.*" "\\1" _kavlon_map "${_kavlon_map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" _kavlon_symbols "${_kavlon_map}")
list(SORT _kavlon_symbols)
set(_kavlon_deb "${PROJECT_BINARY_DIR}/debian")
set(_text "libkavlon.so.${PROJECT_VERSION_MAJOR} libkavlon${PROJECT_VERSION_MAJOR} #MINVER#\n")
string(APPEND _text "* Build-Depends-Package: libkavlon-dev\n")
foreach(_s IN LISTS _kavlon_symbols)
  string(APPEND _text " ${_s}@Base ${PROJECT_VERSION}\n")
endforeach()
file(WRITE "${_kavlon_deb}/symbols" "${_text}")
# ldconfig runs through dpkg's trigger once the library is unpacked or
# removed.
file(WRITE "${_kavlon_deb}/triggers" "activate-noawait ldconfig\n")

# copyright (machine-readable, Debian's copyright format 1.0) and
# changelog.Debian.gz in /usr/share/doc/<package>/ of each one.  The licence
# is LICENSE of the sources, the MIT licence, which Debian names "Expat": its
# copyright line goes into the Copyright field, the rest into the License
# paragraph, each line indented by one space and an empty line written " .".
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" _kavlon_license_lines)
set(KAVLON_COPYRIGHT "")
set(KAVLON_LICENSE_TEXT "")
set(_kavlon_body OFF)
foreach(_line IN LISTS _kavlon_license_lines)
  if(_line MATCHES "^Copyright \\(c\\) (.+)$")
    set(KAVLON_COPYRIGHT "${CMAKE_MATCH_1}")
    set(_kavlon_body ON)
  elseif(_kavlon_body)
    if(_line STREQUAL "")
      if(NOT KAVLON_LICENSE_TEXT STREQUAL "")
        string(APPEND KAVLON_LICENSE_TEXT " .\n")
      endif()
    else()
      string(APPEND KAVLON_LICENSE_TEXT " ${_line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" KAVLON_LICENSE_TEXT "${KAVLON_LICENSE_TEXT}")
if(KAVLON_COPYRIGHT STREQUAL "" OR KAVLON_LICENSE_TEXT STREQUAL "")
  message(FATAL_ERROR "LICENSE: no line \"Copyright (c) ...\" followed by the licence text")
endif()
find_program(KAVLON_GZIP gzip REQUIRED)
foreach(_pkg _comp IN ZIP_LISTS KAVLON_DEB_PACKAGES KAVLON_DEB_COMPONENTS)
  set(KAVLON_DEB_PACKAGE "${_pkg}")
  configure_file(cmake/debian/copyright.in "${_kavlon_deb}/${_pkg}/copyright" @ONLY)
  configure_file(cmake/debian/changelog.in "${_kavlon_deb}/${_pkg}/changelog.Debian" @ONLY)
  execute_process(COMMAND "${KAVLON_GZIP}" -9nf "${_kavlon_deb}/${_pkg}/changelog.Debian" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${_kavlon_deb}/${_pkg}/changelog.Debian")
  endif()
  install(FILES "${_kavlon_deb}/${_pkg}/copyright" "${_kavlon_deb}/${_pkg}/changelog.Debian.gz"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${_pkg}" COMPONENT ${_comp})
endforeach()

# The compilers' and C run-time objects' identification strings (.comment)
# are of no use in an installed binary; dh_strip removes them, as this does
# after CPack's strip: from the shared library, the tool and each member of
# the C++ static libraries (archives rewritten deterministically, with
# zero timestamps and owners, as dh_strip does).
set(_kavlon_elves "${CMAKE_INSTALL_FULL_LIBDIR}/libkavlon.so.${PROJECT_VERSION}|Runtime"
                  "${CMAKE_INSTALL_FULL_BINDIR}/kavlon|Tools")
foreach(_kavlon_archive IN ITEMS kavlon_core kavlon_kernels kavlon_unc)
  list(APPEND _kavlon_elves "${CMAKE_INSTALL_FULL_LIBDIR}/lib${_kavlon_archive}.a|Development")
endforeach()
foreach(_kavlon_elf_comp IN LISTS _kavlon_elves)
  string(REPLACE "|" ";" _kavlon_elf_comp "${_kavlon_elf_comp}")
  list(GET _kavlon_elf_comp 0 _kavlon_elf)
  list(GET _kavlon_elf_comp 1 _kavlon_comp)
  install(CODE "
    if(EXISTS \"\$ENV{DESTDIR}${_kavlon_elf}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --enable-deterministic-archives --remove-section=.comment
                              \"\$ENV{DESTDIR}${_kavlon_elf}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${_kavlon_comp})
endforeach()

# kavlon-tools: a first-result page and the example runs it uses.
install(FILES cmake/debian/README.Debian DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/kavlon-tools" COMPONENT Tools)
install(FILES examples/README.md examples/nozzle-run.csv examples/lfe-run.csv
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/kavlon-tools/examples" COMPONENT Tools)

# Lintian overrides, each with its reason:
#  - initial-upload-closes-no-bugs (every package): the packages are made for
#    laboratories to install, not uploaded to Debian, so there is no
#    intent-to-package bug for the first changelog entry to close;
#  - spelling-error-in-binary (kavlon-tools): lintian reads words across the
#    pieces of text that the compiler stores as immediates in the code
#    ("was it in degree" + "es Celsius" gives "degreeees"); no text of the
#    tool is misspelt.
foreach(_pkg _comp IN ZIP_LISTS KAVLON_DEB_PACKAGES KAVLON_DEB_COMPONENTS)
  set(_text "${_pkg}: initial-upload-closes-no-bugs *\n")
  if(_pkg STREQUAL "kavlon-tools")
    string(APPEND _text "${_pkg}: spelling-error-in-binary * [usr/bin/kavlon]\n")
  endif()
  file(WRITE "${_kavlon_deb}/${_pkg}/lintian-overrides" "${_text}")
  install(FILES "${_kavlon_deb}/${_pkg}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
          RENAME ${_pkg} COMPONENT ${_comp})
endforeach()

set(CPACK_PACKAGE_NAME kavlon)
set(CPACK_PACKAGE_VENDOR "Kavlon")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The components' descriptions carry their own synopsis line: CPackDeb puts
# the package summary before them unless it is CPack's default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "${KAVLON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Depends: libkavlon1 (= version) for the -dev and -tools packages.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENTS_ALL ${KAVLON_DEB_COMPONENTS})
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/cpack")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KAVLON_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(KAVLON_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KAVLON_PACKAGE_HOMEPAGE}")
endif()
# Multi-Arch: same for libkavlon1 and libkavlon-dev, and no ldconfig scripts
# beside the trigger (cmake/debian/finish.cmake).
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/finish.cmake")
# dpkg-shlibdeps finds the C and C++ run-time dependences; libkavlon.so.1
# itself, not yet installed while the packages are made, is found in the
# staging tree of the Runtime component (dpkg-shlibdeps runs in the folder of
# each component) and the Depends on libkavlon1 comes from the component
# dependences below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "../Runtime${CMAKE_INSTALL_FULL_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkavlon${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${_kavlon_deb}/symbols;${_kavlon_deb}/triggers")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"calculation routines for gas flow metering with air
Kavlon computes the density of moist air after the CIPM-81 equation, the
dynamic viscosity of dry and humid air, and the volume, mass and normal
volume flows through a critical flow nozzle and through a laminar flow
element, for test-bench and calibration programs.

This package contains the shared library libkavlon.so.1.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkavlon-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
# The batch library links Highway on x86-64: a program built against it
# needs Highway's CMake package and libhwy.so (libhwy-dev), no older than
# the one it was compiled with.
if(KAVLON_BATCH_NEEDS_HWY)
  find_package(hwy REQUIRED)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libhwy-dev (>= ${hwy_VERSION})")
endif()
# The C++ libraries (components), as installed above.
if("batch" IN_LIST KAVLON_PACKAGE_COMPONENTS)
  set(KAVLON_DEB_DEV_CXX "

It also contains two C++20 static libraries with their headers, the CMake
components batch and uncertainty: the batch API over the vector kernels
(kavlon/batch.hpp), element by element the doubles of the scalar routines,
and the uncertainty engine (kavlon/uncertainty.hpp), GUM budgets with exact
sensitivity coefficients and Monte Carlo after GUM Supplement 1.")
else()
  set(KAVLON_DEB_DEV_CXX "

It also contains a C++20 static library with its headers, the CMake
component uncertainty: the uncertainty engine (kavlon/uncertainty.hpp), GUM
budgets with exact sensitivity coefficients and Monte Carlo after GUM
Supplement 1.")
endif()
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"calculation routines for gas flow metering with air - development files
Kavlon computes the density of moist air after the CIPM-81 equation, the
dynamic viscosity of dry and humid air, and the flows through a critical
flow nozzle and through a laminar flow element.

This package contains the C header kavlon.h, the link libkavlon.so, the
CMake package (find_package(Kavlon)) and the pkg-config file kavlon.pc.${KAVLON_DEB_DEV_CXX}")

# kavlon links the library's vector kernels (its batches), whose choice of
# instruction set on x86-64 is Highway's libhwy.so.1: dpkg-shlibdeps gives
# kavlon-tools its Depends: libhwy1 (tests/dist/test_dist.sh holds it).
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kavlon-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION science)
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"calculation routines for gas flow metering with air - command-line tool
The kavlon command runs the calculations of the Kavlon library from the
command line: the density and viscosity of moist air and the flows through
a critical flow nozzle or a laminar flow element, for one state given as
options or for a whole logged run read from a CSV file, with units.")

include(CPack)
unset(_text)
unset(_kavlon_deb)
