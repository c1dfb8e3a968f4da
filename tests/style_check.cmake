# Checks every C++ file of the source tree against the repository's .clang-format (Debian 12's
# clang-format 14, which scripts/bootstrap test installs). Lists the files that are not formatted;
# `clang-format -i FILE` formats one.
#   cmake -DSOURCE_DIR=. -P tests/style_check.cmake
cmake_minimum_required(VERSION 3.25)  # the policies of the tree (no symlinks followed)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "style_check: SOURCE_DIR is not set")
endif()
find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "style_check: clang-format is not installed (scripts/bootstrap test installs it)")
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.cc)
# Build trees and installed packages are not ours to format.
list(FILTER _files EXCLUDE REGEX "^(build[^/]*|\\.git|out)/|(^|/)node_modules/")
list(LENGTH _files _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "style_check: no C++ files under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${_files} WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE _rc ERROR_VARIABLE _errors)
if(NOT _rc EQUAL 0)
  string(REGEX MATCHALL "[^\n:]+:[0-9]+:[0-9]+: error: code should be clang-formatted" _hits "${_errors}")
  set(_bad)
  foreach(_hit IN LISTS _hits)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:.*" "" _file "${_hit}")
    list(APPEND _bad "${_file}")
  endforeach()
  list(REMOVE_DUPLICATES _bad)
  list(LENGTH _bad _n)
  list(JOIN _bad "\n  " _list)
  if(_n EQUAL 0)
    message(FATAL_ERROR "style_check: clang-format failed:\n${_errors}")
  endif()
  message(FATAL_ERROR "style_check: ${_n} of ${_count} C++ files do not follow .clang-format "
                      "(clang-format -i FILE):\n  ${_list}")
endif()
message(STATUS "style_check: all ${_count} C++ files follow .clang-format")
