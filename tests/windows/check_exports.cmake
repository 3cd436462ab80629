# check_exports.cmake - the export and import tables of Kavlon.dll, read from
# the file with objdump on the build machine.
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<Kavlon.dll> -P check_exports.cmake
#
# Exports: exactly the sixteen names, undecorated, each with its ordinal
# (ordinal base 1, no gaps, no forwarders, no other entry).  Imports:
# KERNEL32 and the C runtime only, so that the library needs no compiler
# run-time DLL and loading it loads no window system (USER32 and VERSION are
# loaded when Info first runs).
cmake_minimum_required(VERSION 3.25)

set(expected
  DensityAir 1  DensityAir2 2  ViscosityDryAirKW 3  ViscosityDryAirKW2 4
  ViscosityHumAirKW 5  ViscosityHumAirKW2 6  NozzleQvPTB 7  NozzleQmPTB 8
  NozzleQnPTB 9  NozzleQallPTB 10  NozzleSetCalConditions 11
  NozzleGetCalConditions 12  Info 13  DensityAirH 14  ViscosityHumAirKWH 15
  LFEQall 16)

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(errors "")
set(table "")
set(names "")
set(addresses 0)
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
    if(NOT CMAKE_MATCH_1 EQUAL 1)
      list(APPEND errors "ordinal base ${CMAKE_MATCH_1}, expected 1")
    endif()
  elseif(line MATCHES "^Export Address Table")
    set(table eat)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(table names)
  elseif(line MATCHES "^[ \t]*$")
    set(table "")
  elseif(table STREQUAL "eat" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] \\+base\\[ *([0-9]+)\\] +[0-9a-f]+ (.*)$")
    math(EXPR addresses "${addresses} + 1")
    if(NOT CMAKE_MATCH_2 STREQUAL "Export RVA")
      list(APPEND errors "ordinal ${CMAKE_MATCH_1} is not a plain export: ${CMAKE_MATCH_2}")
    endif()
  elseif(table STREQUAL "names" AND line MATCHES "^[ \t]+\\[ *([0-9]+)\\] (.+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + 1")
    list(APPEND names "${CMAKE_MATCH_2}" ${ordinal})
  endif()
  if(line MATCHES "DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Both lists as "name=ordinal", sorted.
function(pairs out)
  set(result "")
  set(items ${ARGN})
  list(LENGTH items n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET items ${i} name)
    list(GET items ${j} ordinal)
    list(APPEND result "${name}=${ordinal}")
  endforeach()
  list(SORT result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
pairs(want ${expected})
if(names)
  pairs(have ${names})
else()
  set(have "")
endif()
if(NOT have STREQUAL want)
  list(APPEND errors "exports ${have}\n  expected ${want}")
endif()
if(NOT addresses EQUAL 16)
  list(APPEND errors "${addresses} entries in the export address table, expected 16")
endif()

foreach(dll IN LISTS imports)
  string(TOUPPER "${dll}" upper)
  if(NOT upper MATCHES "^(KERNEL32|MSVCRT|UCRTBASE|API-MS-WIN-CRT-[A-Z0-9-]+)\\.DLL$")
    list(APPEND errors "imports ${dll}")
  endif()
endforeach()
foreach(required KERNEL32.dll)
  string(TOUPPER "${imports}" upper_imports)
  string(TOUPPER "${required}" upper)
  if(NOT upper IN_LIST upper_imports)
    list(APPEND errors "does not import ${required}")
  endif()
endforeach()

if(errors)
  string(REPLACE ";" "\n  " text "${errors}")
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
list(LENGTH want count)
message(STATUS "${DLL}: ${count} exports with their ordinals, imports ${imports}")
