# What a Debian package holds besides its programs: a compressed manual page for each command, and
# in /usr/share/doc/<package>/ the copyright and a compressed changelog. `gzip -n` leaves the time
# stamp out, so the files are the same from build to build.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/InstallFolders.cmake)

set(_vantrell_linux_dir ${CMAKE_CURRENT_LIST_DIR}/../resources/linux)

function(_vantrell_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# Installs a manual page (configured with @...@ values) into section 1 of `component`.
function(vantrell_install_man page component)
  get_filename_component(name ${page} NAME)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/man)
  configure_file(${page} ${dir}/${name} @ONLY)
  _vantrell_gzip(${dir}/${name} ${dir}/${name}.gz)
  add_custom_target(${component}_man_${name} ALL DEPENDS ${dir}/${name}.gz)
  vantrell_install_folders(${component} ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${dir}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# The copyright and the changelog of the Debian package `package`, made of `component`.
function(vantrell_install_package_docs package component)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/doc-${package})
  configure_file(${_vantrell_linux_dir}/changelog.in ${dir}/changelog @ONLY)
  _vantrell_gzip(${dir}/changelog ${dir}/changelog.gz)
  add_custom_target(${component}_changelog ALL DEPENDS ${dir}/changelog.gz)
  vantrell_install_folders(${component} ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES ${_vantrell_linux_dir}/copyright ${dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
