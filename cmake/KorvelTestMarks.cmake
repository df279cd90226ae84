# Run by ctest once a test binary's tests are discovered: gives each test the label and cost
# its file names with KORVEL_ONE_THREAD and KORVEL_SLOW (Tests/support/TestMarks.h). Read at
# test time, so a changed mark needs no new configure.
#   KORVEL_MARKS_SOURCES: the binary's test files; KORVEL_MARKS_TESTS: its discovered tests;
#   KORVEL_MARKS_PROCESSORS: the jobs each of its tests holds;
#   KORVEL_MARKS_WHOLE_ONE_THREAD: every file of the binary is marked KORVEL_ONE_THREAD_FILE.

set(_one_thread)
set(_slow)
if(KORVEL_MARKS_WHOLE_ONE_THREAD)
  list(APPEND _one_thread ".*")
endif()
foreach(_src IN LISTS KORVEL_MARKS_SOURCES)
  file(READ "${_src}" _text)
  foreach(_mark ONE_THREAD SLOW)
    string(REGEX MATCHALL "KORVEL_${_mark} *\\([^)]*\\)" _calls "${_text}")
    foreach(_call IN LISTS _calls)
      string(REGEX MATCHALL "\"[^\"]*\"" _quoted "${_call}")
      foreach(_pattern IN LISTS _quoted)
        # gtest's wildcards as a regular expression over the whole name.
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" _re "${_pattern}")
        string(REPLACE "." "\\." _re "${_re}")
        string(REPLACE "*" ".*" _re "${_re}")
        string(REPLACE "?" "." _re "${_re}")
        if(_mark STREQUAL "ONE_THREAD")
          list(APPEND _one_thread "^${_re}$")
        else()
          list(APPEND _slow "^${_re}$")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(_one_thread OR _slow)
  foreach(_test IN LISTS KORVEL_MARKS_TESTS)
    foreach(_re IN LISTS _one_thread)
      if(_test MATCHES "${_re}")
        set_tests_properties("${_test}" PROPERTIES LABELS one_thread)
        break()
      endif()
    endforeach()
    # Above any time ctest measures, so these start first even once it has measured. One that
    # holds several jobs goes before the rest: later it would wait for that many to be free.
    math(EXPR _cost "100000 * ${KORVEL_MARKS_PROCESSORS}")
    foreach(_re IN LISTS _slow)
      if(_test MATCHES "${_re}")
        set_tests_properties("${_test}" PROPERTIES COST ${_cost})
        break()
      endif()
    endforeach()
  endforeach()
endif()
