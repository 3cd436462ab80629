# cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DPOINTER_SIZE=...
#       [-DPKG_CONFIG=... -DC_COMPILER=...] [-DCXX_CONSUMER=ON] -P check_package.cmake
# Installs the build into a scratch prefix, then configures, builds and runs
# the consumer project against it (find_package), where Highway cannot be
# found: the C library needs none; a project of the other bitness must be
# refused the package.  With CXX_CONSUMER (a build with the batch library),
# the C++ consumer (../cxx) builds against the components batch and
# uncertainty and runs, and the components project (../components) checks
# what a request for a component gives without Highway.  Builds and runs the
# consumer with pkg-config, and runs the installed kavlon command.
file(REMOVE_RECURSE "${WORK_DIR}")
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGV}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()
# Packages looked for only inside the scratch prefix, as in a sysroot: there
# Highway cannot be found.
set(no_system_packages "-DCMAKE_FIND_ROOT_PATH=${WORK_DIR}/prefix" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY)
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix" --component Runtime)
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix" --component Development)
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
    "-DCMAKE_BUILD_RPATH=${WORK_DIR}/prefix/lib" ${no_system_packages})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/build")
find_program(consumer consumer PATHS "${WORK_DIR}/build" NO_DEFAULT_PATH REQUIRED)
run("${consumer}")

if(CXX_CONSUMER)
  # The batch API and a budget, bit for bit the exports.
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/../cxx" -B "${WORK_DIR}/cxx" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
      "-DCMAKE_BUILD_RPATH=${WORK_DIR}/prefix/lib")
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/cxx")
  find_program(consumer_cxx consumer_cxx PATHS "${WORK_DIR}/cxx" NO_DEFAULT_PATH REQUIRED)
  run("${consumer_cxx}")
  # Without Highway: whether each case configures, and a line of its output.
  foreach(case_want_text IN ITEMS "batch|fails|hwyConfig.cmake"
                                  "optional|configures|optional components without Highway: batch not found"
                                  "unknown|fails|Kavlon has no component \"nonsense\" in this build")
    string(REPLACE "|" ";" case_want_text "${case_want_text}")
    list(GET case_want_text 0 case)
    list(GET case_want_text 1 want)
    list(GET case_want_text 2 want_text)
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/../components" -B "${WORK_DIR}/components-${case}"
                            "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" ${no_system_packages} "-DCASE=${case}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0)
      set(outcome configures)
    else()
      set(outcome fails)
    endif()
    string(FIND "${out}${err}" "${want_text}" at)
    if(NOT outcome STREQUAL want OR at EQUAL -1)
      message(FATAL_ERROR "components, case ${case}: ${outcome} (status ${rc}), not ${want} with "
                          "\"${want_text}\" in the output:\n${out}\n${err}")
    endif()
    message(STATUS "components, case ${case}: ${want}, \"${want_text}\"")
  endforeach()
endif()

# The other bitness: configuring fails, and names the package found with its
# bitness.
math(EXPR bits "8 * ${POINTER_SIZE}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/../other_bitness" -B "${WORK_DIR}/other-bitness"
                        "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "considered but not accepted:.*KavlonConfig\\.cmake, version: [0-9.]+ \\(${bits}bit\\)")
  message(FATAL_ERROR "a project of the other bitness was not refused the ${bits}-bit package (status ${rc}):\n${out}\n${err}")
endif()
message(STATUS "the other bitness is refused:\n${err}")

# The same prefix through pkg-config: kavlon.pc names no fixed prefix, so the
# consumer compiles and links against wherever the tree was installed.
if(PKG_CONFIG AND C_COMPILER)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${WORK_DIR}/prefix/lib/pkgconfig"
                          "${PKG_CONFIG}" --cflags --libs kavlon
                  OUTPUT_VARIABLE pc_flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs kavlon failed from ${WORK_DIR}/prefix")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run("${C_COMPILER}" "${SOURCE_DIR}/consumer.c" ${pc_flags} "-Wl,-rpath,${WORK_DIR}/prefix/lib"
      -o "${WORK_DIR}/consumer-pc")
  run("${WORK_DIR}/consumer-pc")
endif()

# The installed kavlon command finds the library through its rpath, without
# LD_LIBRARY_PATH.
if(EXISTS "${BUILD_DIR}/tools/kavlon/cmake_install.cmake")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix" --component Tools)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "${WORK_DIR}/prefix/bin/kavlon" density --p 101325 --T 293.15 --rh 0.5)
endif()
