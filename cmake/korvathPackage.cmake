# Install rules and the package config. Every library made by korvath_library installs as its own
# component, korvath_<name>, with its own targets file, so the planner installs alone:
#   cmake --install build --component korvath_planner --prefix /opt/korvath
# A plain `cmake --install build` installs every library, their headers and the tools. Every library
# needs korvath_motion, the interface; headers under an `internal` folder serve a library's own
# sources and do not install.

include(CMakePackageConfigHelpers)

set(korvath_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/korvath)
get_property(korvath_libraries GLOBAL PROPERTY KORVATH_LIBRARIES)
list(JOIN korvath_libraries " " korvath_library_names)  # as the config file lists them

foreach(name IN LISTS korvath_libraries)
  install(TARGETS korvath_${name} EXPORT korvath-${name}-targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT korvath_${name})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/korvath/${name}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvath/${name} COMPONENT korvath_${name}
          FILES_MATCHING PATTERN "*.h" PATTERN internal EXCLUDE)
  install(EXPORT korvath-${name}-targets NAMESPACE korvath:: DESTINATION ${korvath_config_dir}
          COMPONENT korvath_${name})
endforeach()

# The package's own files go with the interface, which every other library needs.
install(FILES ${PROJECT_SOURCE_DIR}/korvath/korvath.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvath
        COMPONENT korvath_planner)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT korvath_motion)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/korvathConfig.cmake.in
  ${PROJECT_BINARY_DIR}/korvathConfig.cmake
  INSTALL_DESTINATION ${korvath_config_dir})
# 1.x reads 1.0 to 1.x; a request for a later version or another major one fails.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/korvathConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/korvathConfig.cmake ${PROJECT_BINARY_DIR}/korvathConfigVersion.cmake
        DESTINATION ${korvath_config_dir} COMPONENT korvath_motion)
