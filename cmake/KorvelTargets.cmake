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
  # Under ThreadSanitizer a window test holds a whole processor and editor, up to 2 GB resident,
  # on little more than one core: each counts as two of ctest's jobs, so a parallel run cannot
  # exhaust the machine's memory.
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
