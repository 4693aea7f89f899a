# Read by cpack before it packs. cpack gives every file in a package, and the package's own
# parts, the time SOURCE_DATE_EPOCH names, and otherwise the time of packing: without it no two
# packings of the same sources were alike. A SOURCE_DATE_EPOCH from outside (dpkg-buildpackage
# sets one) holds; otherwise it is the time of the commit the sources are checked out at, asked
# when packing so that a commit made since the configuration counts, and for sources outside git
# the time of the changelog's entry, as Debian takes it.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()

set(_epoch "")
find_program(_git git)
if(_git)
  # Only the sources' own checkout: a folder of them unpacked inside another repository must not
  # take that repository's commit.
  execute_process(COMMAND "${_git}" rev-parse --show-toplevel WORKING_DIRECTORY "${CPACK_VANTRELL_SOURCE_DIR}"
                  OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _status)
  if(_status EQUAL 0)
    file(REAL_PATH "${_top}" _top)
    file(REAL_PATH "${CPACK_VANTRELL_SOURCE_DIR}" _source)
    if(_top STREQUAL _source)
      execute_process(COMMAND "${_git}" log -1 --format=%ct WORKING_DIRECTORY "${_source}"
                      OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
endif()
if(NOT _epoch MATCHES "^[0-9]+$")
  file(STRINGS "${CPACK_VANTRELL_SOURCE_DIR}/resources/linux/changelog.in" _trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.*>  " "" _date "${_trailer}")
  execute_process(COMMAND date -u -d "${_date}" +%s OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0 OR NOT _epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the packages' files: the changelog's date \"${_date}\" cannot be read")
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
