# Installation and the CMake package Kavlon (find_package(Kavlon) gives the
# imported target Kavlon::kavlon).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KAVLON_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Kavlon")

install(TARGETS kavlon EXPORT KavlonTargets
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES include/kavlon.h "${PROJECT_BINARY_DIR}/include/kavlon_version.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT KavlonTargets NAMESPACE Kavlon:: DESTINATION "${KAVLON_CMAKE_DIR}")

configure_package_config_file(cmake/KavlonConfig.cmake.in
  "${PROJECT_BINARY_DIR}/KavlonConfig.cmake" INSTALL_DESTINATION "${KAVLON_CMAKE_DIR}")
# Same major version; the version file also rejects a consumer whose pointer
# size differs from the build's (a 32-bit host cannot load a 64-bit library).
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KavlonConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/KavlonConfig.cmake" "${PROJECT_BINARY_DIR}/KavlonConfigVersion.cmake"
        DESTINATION "${KAVLON_CMAKE_DIR}")
