# kavlon_find_pytest_python(): sets the cache variable KAVLON_PYTEST_PYTHON to
# a Python 3 that has pytest (Debian's python3-pytest): the first python3 on
# the path that has it, else the system's; left unset when there is none.
function(kavlon_find_pytest_python)
  if(KAVLON_PYTEST_PYTHON)
    return()
  endif()
  find_program(_kavlon_path_python python3)
  foreach(candidate IN ITEMS "${_kavlon_path_python}" /usr/bin/python3)
    if(candidate)
      execute_process(COMMAND "${candidate}" -c "import pytest" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(rc EQUAL 0)
        set(KAVLON_PYTEST_PYTHON "${candidate}" CACHE FILEPATH "Python 3 interpreter with pytest")
        return()
      endif()
    endif()
  endforeach()
endfunction()
