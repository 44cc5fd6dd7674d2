# vq_windows_resources(TARGET DESCRIPTION [MANIFEST_TEMPLATE]): compiles a
# manifest (administrator rights, Windows 10/11; application.manifest.in unless
# another template is named), a VERSIONINFO and the icon into a Windows executable.
# The version is PROJECT_VERSION's major.minor, then the installer's release
# number (kInstallerRelease in src/common/release.h), then 0.
set(VQ_WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vq_windows_resources target description)
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/common/release.h release_line REGEX "kInstallerRelease = [0-9]+;")
  string(REGEX MATCH "[0-9]+" release "${release_line}")
  if(NOT release)
    message(FATAL_ERROR "no kInstallerRelease in src/common/release.h")
  endif()
  set(major ${PROJECT_VERSION_MAJOR})
  set(minor 0)
  if(PROJECT_VERSION_MINOR)
    set(minor ${PROJECT_VERSION_MINOR})
  endif()
  set(VQ_RC_NAME ${target})
  set(VQ_RC_DESCRIPTION "${description}")
  set(VQ_RC_VERSION_DOTS ${major}.${minor}.${release}.0)
  set(VQ_RC_VERSION_COMMAS ${major},${minor},${release},0)
  set(VQ_RC_ICON ${VQ_WINDOWS_RESOURCES_DIR}/vantiqo.ico)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(VQ_RC_MANIFEST ${out}/${target}.manifest)
  set(manifest_template ${VQ_WINDOWS_RESOURCES_DIR}/application.manifest.in)
  if(ARGC GREATER 2)
    set(manifest_template ${ARGV2})
  endif()
  configure_file(${manifest_template} ${VQ_RC_MANIFEST} @ONLY)
  configure_file(${VQ_WINDOWS_RESOURCES_DIR}/windows_resources.rc.in ${out}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}/${target}.rc)
  # For tests/windows/check_exe_resources.sh EXE VERSION.
  set_target_properties(${target} PROPERTIES VQ_WINDOWS_VERSION ${VQ_RC_VERSION_DOTS})
  # windres does not see the icon and manifest as inputs of the .rc.
  set_source_files_properties(${out}/${target}.rc PROPERTIES OBJECT_DEPENDS
                              "${VQ_RC_ICON};${VQ_RC_MANIFEST}")
endfunction()
