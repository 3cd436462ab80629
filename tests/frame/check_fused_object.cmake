# cmake -DNM=nm -DOBJECT=computing_variants.cpp.o -P check_fused_object.cmake
# Every code symbol (global, weak or indirect) that the fused object of the
# export routines defines for the linker lies in a namespace of its own:
# kavlon::frame::fused, or kavlon::fused / kavlon::exp_detail::fused (exp,
# air/exp.h).  An inline function of any other name, compiled there with
# -mfma, could be the copy that the linker keeps for the baseline callers too.
execute_process(COMMAND "${NM}" -C --defined-only "${OBJECT}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(code 0)
set(bad 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ ([TWi]) (.*)$")
    set(name "${CMAKE_MATCH_2}")
    math(EXPR code "${code} + 1")
    # (nm -C writes the return type of a function template first.)
    if(NOT name MATCHES "^([^ (]+ )?kavlon::(frame::|exp_detail::)?fused::")
      message(SEND_ERROR "${OBJECT}: ${name} is code outside the fused namespaces")
      set(bad 1)
    endif()
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "code outside the fused namespaces")
endif()
message(STATUS "${OBJECT}: ${code} code symbols, all in the fused namespaces")
