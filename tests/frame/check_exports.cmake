# cmake -DNM=... -DLIBRARY=... -P check_exports.cmake
# The shared object's defined dynamic symbols are exactly the sixteen exports.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND found "${name}")
endforeach()
list(SORT found)
set(expected DensityAir DensityAir2 DensityAirH Info LFEQall NozzleGetCalConditions NozzleQallPTB
    NozzleQmPTB NozzleQnPTB NozzleQvPTB NozzleSetCalConditions ViscosityDryAirKW ViscosityDryAirKW2
    ViscosityHumAirKW ViscosityHumAirKW2 ViscosityHumAirKWH)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
list(LENGTH found n)
message(STATUS "${n} exports, as expected")
