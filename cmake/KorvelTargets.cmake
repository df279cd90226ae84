# Helpers that turn the folder layout into targets, so that adding a source or a
# test file needs no edit of the build files.

set(KORVEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# GCC 12 warns of a memcpy overlap inside std::string's operator+ (const char*, string&&)
# that cannot happen (its bug 105329); the idiom is too common to write around.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KORVEL_WARNINGS -Wno-restrict)
endif()
# Warnings as errors for our own targets only: JUCE's modules compile in korvel_juce
# without these flags, and its headers are system headers to everything else.
if(KORVEL_WERROR)
  list(APPEND KORVEL_WARNINGS -Werror)
endif()

# A static library of every .cpp below DIR (recursively, less the EXCLUDE sub-folders);
# header-only folders give an interface library. Include root is Source/.
#   korvel_add_library(NAME DIR [EXCLUDE sub ...] [LIBS lib ...])
function(korvel_add_library NAME DIR)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${DIR}/*.cpp" "${DIR}/*.c")
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "^${DIR}/${_ex}/")
  endforeach()
  if(_srcs)
    add_library(${NAME} STATIC ${_srcs})
    target_include_directories(${NAME} PUBLIC "${PROJECT_SOURCE_DIR}/Source")
    target_compile_options(${NAME} PRIVATE ${KORVEL_WARNINGS})
    set(_scope PUBLIC)
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE "${PROJECT_SOURCE_DIR}/Source")
    set(_scope INTERFACE)
  endif()
  if(ARG_LIBS)
    target_link_libraries(${NAME} ${_scope} ${ARG_LIBS})
  endif()
  if(_srcs)
    korvel_shared_pch(${NAME} juce ${ARG_LIBS})
  endif()
endfunction()

# One GoogleTest binary per sub-folder of DIR (Tests/core/containers -> core_containers_tests),
# plus one for the .cpp files directly in DIR, each linked with the given libraries. The
# EXCLUDE sub-folders are left to a call of their own (one that needs other libraries).
#   korvel_add_test_dirs(AREA DIR lib ... [EXCLUDE sub ...])
function(korvel_add_test_dirs AREA DIR)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(_libs ${ARG_UNPARSED_ARGUMENTS})
  file(GLOB _top CONFIGURE_DEPENDS "${DIR}/*.cpp")
  if(_top)
    _korvel_test_binary(${AREA}_tests "${_top}" ${_libs})
  endif()
  file(GLOB _children LIST_DIRECTORIES true "${DIR}/*")
  foreach(_child IN LISTS _children)
    get_filename_component(_sub "${_child}" NAME)
    if(IS_DIRECTORY "${_child}" AND NOT _sub IN_LIST ARG_EXCLUDE)
      file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${_child}/*.cpp")
      if(_srcs)
        _korvel_test_binary(${AREA}_${_sub}_tests "${_srcs}" ${_libs})
      endif()
    endif()
  endforeach()
endfunction()

# The headers nearly every test file parses, compiled once per tree: GoogleTest and the standard
# library's heavy ones, and JUCE's modules for the binaries that link them. One binary of each
# kind owns the precompiled header and the others reuse it, which holds while they compile with
# the same flags (they do: the same warnings, and JUCE's definitions wherever JUCE is linked).
# The JUCE hosting's definitions change JUCE's own headers, so its binaries parse them as before.
# Our libraries and tools that link JUCE share one of their own (without GoogleTest): JUCE's
# headers are most of what a page or the processor's file parses.
set(KORVEL_PCH_STD_HEADERS <algorithm> <atomic> <cmath> <filesystem> <fstream> <functional> <memory>
    <string> <thread> <vector>)
set(KORVEL_PCH_JUCE_HEADERS <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>)

# Every target the given ones link, through their own libraries too.
function(_korvel_linked_targets OUT)
  set(_seen)
  set(_todo ${ARGN})
  while(_todo)
    list(POP_FRONT _todo _lib)
    if(TARGET "${_lib}" AND NOT _lib IN_LIST _seen)
      list(APPEND _seen "${_lib}")
      get_target_property(_deps "${_lib}" INTERFACE_LINK_LIBRARIES)
      if(_deps)
        list(APPEND _todo ${_deps})
      endif()
    endif()
  endwhile()
  set(${OUT} "${_seen}" PARENT_SCOPE)
endfunction()

# ROLE is "test" (GoogleTest in the header, with or without JUCE) or "juce" (our own JUCE code
# only: a target that does not link JUCE gets none).
function(korvel_shared_pch NAME ROLE)
  _korvel_linked_targets(_linked ${ARGN})
  if("korvel_juce_hosting" IN_LIST _linked)
    return()
  endif()
  set(_juce OFF)
  if("korvel_juce" IN_LIST _linked)
    set(_juce ON)
  endif()
  set(_headers ${KORVEL_PCH_STD_HEADERS})
  if(ROLE STREQUAL "test")
    list(APPEND _headers <gtest/gtest.h>)
    set(_kind test_plain)
    if(_juce)
      set(_kind test_juce)
    endif()
  elseif(_juce)
    # An executable compiles with -fPIE, a library with -fPIC: a header built with one is
    # refused by the other.
    get_target_property(_type ${NAME} TYPE)
    set(_kind juce_${_type})
  else()
    return()
  endif()
  if(_juce)
    list(APPEND _headers ${KORVEL_PCH_JUCE_HEADERS})
    # A file that sets JUCE's switches before it includes JUCE parses JUCE itself.
    get_target_property(_srcs ${NAME} SOURCES)
    foreach(_src IN LISTS _srcs)
      if(_src MATCHES "\\.cpp$")
        file(STRINGS "${_src}" _switch REGEX "^#define JUCE_")
        if(_switch)
          set_source_files_properties("${_src}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
  endif()
  # The same GCC 12 false warnings as above: behind a precompiled header it orders the code
  # differently, inlines that operator+ further and warns of an impossible copy size in it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${NAME} PRIVATE -Wno-stringop-overflow -Wno-array-bounds)
  endif()
  get_property(_owner GLOBAL PROPERTY KORVEL_PCH_OWNER_${_kind})
  if(_owner)
    target_precompile_headers(${NAME} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${NAME} PRIVATE ${_headers})
    set_property(GLOBAL PROPERTY KORVEL_PCH_OWNER_${_kind} ${NAME})
  endif()
endfunction()

function(_korvel_test_binary NAME SRCS)
  # A binary whose every file says its tests start no thread (KORVEL_ONE_THREAD_FILE) gives
  # ThreadSanitizer nothing to watch: that tree leaves it out, and the other trees count the
  # threads it starts, so a test that starts one after all fails.
  set(_whole_one_thread ON)
  foreach(_src IN LISTS SRCS)
    file(STRINGS "${_src}" _mark REGEX "^KORVEL_ONE_THREAD_FILE *\\(")
    if(NOT _mark)
      set(_whole_one_thread OFF)
      break()
    endif()
  endforeach()
  if(_whole_one_thread AND KORVEL_TSAN)
    return()
  endif()
  add_executable(${NAME} ${SRCS})
  if(_whole_one_thread AND NOT KORVEL_SANITIZE)
    target_link_libraries(${NAME} PRIVATE korvel_one_thread_guard)
  endif()
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}/Tests" "${PROJECT_SOURCE_DIR}/Source")
  target_compile_options(${NAME} PRIVATE ${KORVEL_WARNINGS})
  target_link_libraries(${NAME} PRIVATE ${ARGN} korvel_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  korvel_shared_pch(${NAME} test ${ARGN})
  # Under ThreadSanitizer a window test holds a whole processor and editor on little more than
  # one core, and a tracer page's up to 2 GB resident (the others stay under 0.7 GB): each counts
  # as two of ctest's jobs, so a parallel run cannot exhaust the machine's memory. The others
  # hold two as well because the stage is bound by the CPU: more of them at once only ran slower.
  set(_props)
  set(_processors 1)
  if(KORVEL_TSAN AND NAME MATCHES "^ui_(pages|editor)")
    set(_processors 2)
    set(_props PROPERTIES PROCESSORS ${_processors})
  endif()
  gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${_props})
  # Then the labels and costs the binary's files give their tests (Tests/support/TestMarks.h).
  set(_marks "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_marks.cmake")
  file(WRITE "${_marks}"
    "set(KORVEL_MARKS_SOURCES [==[${SRCS}]==])\n"
    "set(KORVEL_MARKS_TESTS \"\${${NAME}_TESTS}\")\n"
    "set(KORVEL_MARKS_PROCESSORS ${_processors})\n"
    "set(KORVEL_MARKS_WHOLE_ONE_THREAD ${_whole_one_thread})\n"
    "include(\"${PROJECT_SOURCE_DIR}/cmake/KorvelTestMarks.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_marks}")
endfunction()
