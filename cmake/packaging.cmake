# Installing and packaging: the program, its man page and docs to the usual
# places (cmake --install), the Debian package (CPack's DEB generator), and
# with NESTPROP_WINDOWS_ZIP the Windows ZIP from a cross-build of its own.
# The version comes from project(); the packages land in build/packages.
include(GNUInstallDirs)

set(NESTPROP_PACKAGE_DIRECTORY "${PROJECT_SOURCE_DIR}/build/packages" CACHE PATH "Where the packages are written")
set(NESTPROP_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/nestprop")

# The man page, its version filled in and compressed as Debian wants it
# (the most compression, no name or time in the header).
set(NESTPROP_MAN_PAGE "${PROJECT_BINARY_DIR}/packaging/nestprop.1")
set(VERSION "${PROJECT_VERSION}")
configure_file(packaging/nestprop.1 "${NESTPROP_MAN_PAGE}" @ONLY)
find_program(NESTPROP_GZIP gzip)
if(NESTPROP_GZIP)
  add_custom_command(OUTPUT "${NESTPROP_MAN_PAGE}.gz" "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/packaging/changelog"
            "${PROJECT_BINARY_DIR}/packaging/changelog"
    COMMAND ${NESTPROP_GZIP} -9nf "${NESTPROP_MAN_PAGE}" -k
    COMMAND ${NESTPROP_GZIP} -9nf "${PROJECT_BINARY_DIR}/packaging/changelog"
    DEPENDS "${NESTPROP_MAN_PAGE}" "${PROJECT_SOURCE_DIR}/packaging/changelog"
    COMMENT "Compressing the man page and the changelog")
  add_custom_target(nestprop_docs ALL DEPENDS "${NESTPROP_MAN_PAGE}.gz")
  install(FILES "${NESTPROP_MAN_PAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${NESTPROP_DOC_DIR}")
else()
  install(FILES "${NESTPROP_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

install(TARGETS nestprop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The page, built by the web preset (cmake --workflow --preset web): in
# /usr/share/nestprop and beside the Windows exe. The packages go without it,
# with a warning, where it has not been built.
set(NESTPROP_PAGE "${PROJECT_SOURCE_DIR}/build/web/nestprop.html" CACHE FILEPATH "The page to ship in the packages")
if(EXISTS "${NESTPROP_PAGE}")
  install(FILES "${NESTPROP_PAGE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/nestprop")
else()
  message(WARNING "${NESTPROP_PAGE} is not built (cmake --workflow --preset web): the packages go without the page")
endif()
install(FILES packaging/copyright README.md DESTINATION "${NESTPROP_DOC_DIR}")
install(DIRECTORY examples/ DESTINATION "${NESTPROP_DOC_DIR}/examples")

set(CPACK_PACKAGE_NAME nestprop)
set(CPACK_PACKAGE_VENDOR "The nestprop developers")
set(CPACK_PACKAGE_CONTACT "nestprop developers <nestprop@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "estimate the proportion of a nest descended from a candidate parent")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "From the allele frequencies of a population, the genotypes of one\n"
    "candidate parent and of a nest's offspring, and a prior over the\n"
    "proportion, nestprop reports a non-exclusion probability, the number of\n"
    "compatible offspring, a moment estimate and a simulation-based posterior\n"
    "mean with a 95% interval. It reads nest folders of three text files or\n"
    "the lab's own genotype tables, and plans studies by simulation.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${NESTPROP_PACKAGE_DIRECTORY}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The Windows ZIP: nestprop.exe cross-built on its own (no tests, static
# runtime), with README, LICENSE and the examples, in one folder.
option(NESTPROP_WINDOWS_ZIP "Also cross-build nestprop.exe and pack the Windows ZIP" OFF)
if(NESTPROP_WINDOWS_ZIP)
  include(ExternalProject)
  set(NESTPROP_WINDOWS_BUILD "${PROJECT_BINARY_DIR}/windows")
  ExternalProject_Add(nestprop_windows
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${NESTPROP_WINDOWS_BUILD}"
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release -DNESTPROP_TESTS=OFF -DNESTPROP_BENCH=OFF -DNESTPROP_WINDOWS_ZIP=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target nestprop
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(NESTPROP_ZIP_NAME "nestprop-${PROJECT_VERSION}-win64")
  add_custom_target(nestprop_windows_zip ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DEXE=${NESTPROP_WINDOWS_BUILD}/nestprop.exe
            -DPAGE=${NESTPROP_PAGE} -DSTAGE=${PROJECT_BINARY_DIR}/zip -DNAME=${NESTPROP_ZIP_NAME} -DOUTPUT=${NESTPROP_PACKAGE_DIRECTORY}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
    DEPENDS nestprop_windows
    COMMENT "Packing ${NESTPROP_ZIP_NAME}.zip")
endif()
