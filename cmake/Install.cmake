# Installing: the module, its public header, the shared host library and
# its headers, qpwview, a CMake package (find_package(qpwfilter) gives the
# imported targets qpwfilter::qpwfilter and qpwfilter::qpwhost) and
# pkg-config files (qpwfilter for the module, qpwhost for the host library).  Both package files are relocatable, so a tree installed
# with `cmake --install BUILD --prefix DIR` works wherever DIR is.
include(CMakePackageConfigHelpers)

set(QPW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qpwfilter)

target_include_directories(qpwfilter INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS qpwfilter EXPORT qpwfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/qpwfilter/filter.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qpwfilter)
if(TARGET qpwview)
  install(TARGETS qpwview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT qpwfilterTargets NAMESPACE qpwfilter:: DESTINATION ${QPW_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qpwfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qpwfilterConfig.cmake
  INSTALL_DESTINATION ${QPW_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qpwfilterConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qpwfilterConfig.cmake ${PROJECT_BINARY_DIR}/qpwfilterConfigVersion.cmake
  DESTINATION ${QPW_CMAKE_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/qpwfilter.pc.in ${PROJECT_BINARY_DIR}/qpwfilter.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qpwhost.pc.in ${PROJECT_BINARY_DIR}/qpwhost.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qpwfilter.pc ${PROJECT_BINARY_DIR}/qpwhost.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
