# check_processors.cmake - the library's choices and bits on emulated x86-64
# processors: processor_host, run natively and then under
# qemu-x86_64 -cpu MODEL for each row below, must choose the row's routine
# and kernel target, differ from the exports in no element, and give the
# native run's digest.
#   cmake -DHOST=processor_host -DQEMU=qemu-x86_64 -P check_processors.cmake
#
# Each row: model | what it is | kernels | routines.  The expectations were
# written from each model's CPUID (qemu 7.2), not from a run.
set(rows
  "Haswell,-xsave|AVX2 and FMA in CPUID, OSXSAVE clear (a kernel booted with noxsave)|SSE4|baseline"
  "Haswell,-avx|AVX2 and FMA in CPUID, AVX not|SSE4|baseline"
  "Nehalem|SSE4.2 without AES and PCLMUL|SSSE3|baseline"
  "SandyBridge|AVX without AVX2 and FMA|SSE4|baseline"
  "Haswell|AVX2 and FMA, the AVX state saved|AVX2|fused"
  "max|every feature qemu's TCG emulates (no AVX-512)|AVX2|fused"
  "qemu64|SSE3 without SSSE3|SCALAR|baseline")

function(run_host out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err
                  TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${rc}\n${text}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(field text name out)
  if(NOT text MATCHES "${name} ([^\n]*)")
    message(FATAL_ERROR "no line '${name}' in:\n${text}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

run_host(native "${HOST}")
field("${native}" digest want)
field("${native}" kernels native_kernels)
message(STATUS "native: kernels ${native_kernels}, digest ${want}")
set(bad 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 model)
  list(GET row 1 what)
  list(GET row 2 kernels)
  list(GET row 3 routines)
  run_host(text "${QEMU}" -cpu "${model}" "${HOST}")
  field("${text}" kernels got_kernels)
  field("${text}" routines got_routines)
  field("${text}" differ got_differ)
  field("${text}" digest got_digest)
  set(verdict "ok")
  if(NOT got_kernels STREQUAL kernels OR NOT got_routines STREQUAL routines
     OR NOT got_differ STREQUAL "0" OR NOT got_digest STREQUAL want)
    set(verdict "WRONG")
    math(EXPR bad "${bad} + 1")
  endif()
  message(STATUS "qemu-x86_64 -cpu ${model} (${what}): kernels ${got_kernels} (want ${kernels}), "
                 "routines ${got_routines} (want ${routines}), differ ${got_differ}, "
                 "digest ${got_digest}: ${verdict}")
endforeach()
if(bad GREATER 0)
  message(FATAL_ERROR "${bad} processor model(s) chose wrong or gave other bits")
endif()
