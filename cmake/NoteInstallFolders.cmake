# Run by the install before the files of _vantrell_destinations are installed (see
# InstallFolders.cmake): adds the folders among them, and among their parents, that are not there
# yet to the list of folders this install made, and writes the list out.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
if(CMAKE_INSTALL_COMPONENT)
  set(_vantrell_record "${_vantrell_record_folder}/install_folders_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(_vantrell_record "${_vantrell_record_folder}/install_folders.txt")
endif()

get_property(_vantrell_made GLOBAL PROPERTY VANTRELL_INSTALL_FOLDERS_MADE)
get_property(_vantrell_noting GLOBAL PROPERTY VANTRELL_INSTALL_FOLDERS_MADE SET)
if(NOT _vantrell_noting AND EXISTS "${_vantrell_record}")
  # The folders an earlier install made and the undo has not removed stay listed: an install over
  # an install finds them there, but did not find them there first.
  file(STRINGS "${_vantrell_record}" _vantrell_earlier)
  foreach(_vantrell_folder IN LISTS _vantrell_earlier)
    if(IS_DIRECTORY "${_vantrell_folder}")
      list(APPEND _vantrell_made "${_vantrell_folder}")
    endif()
  endforeach()
endif()

foreach(_vantrell_destination IN LISTS _vantrell_destinations)
  set(_vantrell_folder "${CMAKE_INSTALL_PREFIX}/${_vantrell_destination}")
  cmake_path(NORMAL_PATH _vantrell_folder)
  string(REGEX REPLACE "(.)/$" "\\1" _vantrell_folder "${_vantrell_folder}")
  while(NOT EXISTS "${_vantrell_folder}")
    list(APPEND _vantrell_made "${_vantrell_folder}")
    get_filename_component(_vantrell_folder "${_vantrell_folder}" DIRECTORY)
  endwhile()
endforeach()

list(REMOVE_DUPLICATES _vantrell_made)
# A parent's path begins its children's, so in descending order every child comes before it.
list(SORT _vantrell_made ORDER DESCENDING)
set_property(GLOBAL PROPERTY VANTRELL_INSTALL_FOLDERS_MADE "${_vantrell_made}")
list(JOIN _vantrell_made "\n" _vantrell_text)
if(_vantrell_text)
  string(APPEND _vantrell_text "\n")
endif()
file(WRITE "${_vantrell_record}" "${_vantrell_text}")
