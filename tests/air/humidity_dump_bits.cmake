# humidity_dump_bits.cmake - runs humidity_dump (through EMULATOR on a cross
# build) and compares the SHA-256 of its output, line ends made LF, with the
# one in EXPECTED: every build and host gives the same doubles.
execute_process(COMMAND ${EMULATOR} "${EXE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "humidity_dump: exit status ${rc}")
endif()
string(REPLACE "\r\n" "\n" out "${out}")
string(SHA256 got "${out}")
file(READ "${EXPECTED}" want)
string(STRIP "${want}" want)
string(REGEX MATCHALL "\n" lines "${out}")
list(LENGTH lines n)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "humidity_dump: ${n} lines with SHA-256 ${got}, expected ${want} "
                      "(tests/air/humidity_dump.sha256): another double on this build")
endif()
message(STATUS "humidity_dump: ${n} lines, SHA-256 ${got} as expected")
