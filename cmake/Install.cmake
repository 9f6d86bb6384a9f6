# What `cmake --install` puts under the prefix: the two shared libraries, the public headers, a
# CMake package that gives the imported targets VYR::qel and VYR::sdk, and a pkg-config file for
# each library.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VYR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VYRqel)

set_target_properties(VYRsdk PROPERTIES EXPORT_NAME sdk)
set_target_properties(VYRqel PROPERTIES EXPORT_NAME qel)
install(TARGETS VYRsdk VYRqel EXPORT VYRqelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Every header under include/vyr/ is public, so a header that an interface adds comes along.
install(DIRECTORY include/vyr DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

install(EXPORT VYRqelTargets NAMESPACE VYR:: DESTINATION ${VYR_PACKAGE_DIR})
configure_package_config_file(cmake/VYRqelConfig.cmake.in VYRqelConfig.cmake
                              INSTALL_DESTINATION ${VYR_PACKAGE_DIR})
write_basic_package_version_file(VYRqelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VYRqelConfig.cmake
              ${PROJECT_BINARY_DIR}/VYRqelConfigVersion.cmake
        DESTINATION ${VYR_PACKAGE_DIR})

# The libraries' own dependencies stay private: the public headers include none of them, and
# only the shared libraries are installed, so a program names only the library it calls. The files
# find the prefix from where they lie, so that an installed tree can move.
file(RELATIVE_PATH VYR_PKGCONFIG_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VYR_PKGCONFIG_TO_PREFIX ${VYR_PKGCONFIG_TO_PREFIX})
foreach(package vyrsdk vyrqel)
    configure_file(cmake/${package}.pc.in ${package}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${package}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
