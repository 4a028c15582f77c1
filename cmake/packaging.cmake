# What `cmake --install` adds besides the library and the programs (their own folders
# install those): the CMake package KwSDK with the target KwSDK::kwsdk, kwsdk.pc, the man
# pages; and CPack's Debian package of the whole installation.
include(CMakePackageConfigHelpers)

set(KW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KwSDK)
install(EXPORT KwSDKTargets NAMESPACE KwSDK:: DESTINATION ${KW_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KwSDKConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KwSDKConfig.cmake INSTALL_DESTINATION ${KW_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KwSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KwSDKConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/KwSDKConfigVersion.cmake
        DESTINATION ${KW_CMAKE_DIR})

# kwsdk.pc names the prefix it is installed under, which `cmake --install --prefix` and
# CPack choose only at install time: the file is filled in twice, now with everything
# but the prefix, and by the install step with the prefix of that installation.
set(KW_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kwsdk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kwsdk.pc.part @ONLY)
install(CODE "
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/kwsdk.pc.part\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/install/kwsdk.pc\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES \"${CMAKE_CURRENT_BINARY_DIR}/install/kwsdk.pc\")")

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/kwcli.1 ${PROJECT_SOURCE_DIR}/docs/man/kwsim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `cpack -G DEB` in the build folder (or the `package` target): kwsdk_<version>_<arch>.deb
# installing under /usr, its Depends computed by dpkg-shlibdeps from the libraries the
# installed files link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kwsdk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "client SDK for network video devices: libkwsdk.so, kwcli and kwsim")
set(CPACK_PACKAGE_DESCRIPTION
    "The C interface libkwsdk.so with its header, CMake package and pkg-config file,
the command-line client kwcli and the device simulator kwsim.")
set(CPACK_PACKAGE_CONTACT "KwSDK developers <kwsdk@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by file name, not linked: the caption font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
