# An install from the build folder lists the folders it makes under its prefix, as CMake lists the
# files it installs in install_manifest.txt: in install_folders.txt (install_folders_<component>.txt
# after --component), children before their parents. The README's undo removes the files, then
# these folders once they are empty, and so never a folder that was there before. An install into a
# staging folder (DESTDIR, as cpack makes one) is not listed: that folder goes as a whole.
#
#   vantrell_install_folders(component destination...)
# before the install() calls of `component` that write into the destinations (relative to the
# prefix): notes which of them, and of their parents, are not there yet when the install comes to
# them.
function(vantrell_install_folders component)
  install(CODE "set(_vantrell_destinations \"${ARGN}\")
set(_vantrell_record_folder \"${PROJECT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/NoteInstallFolders.cmake\")"
          COMPONENT ${component})
endfunction()
