# Builds the R package's source tarball: r/ with the engine's C++ copied
# into src/ (so the repository holds one copy of it), the program's version
# in DESCRIPTION and the example study in inst/extdata, then R CMD build.
# Run as: cmake -DSOURCE_DIR=... -DOUT_DIR=... -DVERSION=... -DR_COMMAND=... -P r_package.cmake
cmake_minimum_required(VERSION 3.20)

set(package "${OUT_DIR}/nestprop")
file(REMOVE_RECURSE "${package}")
file(GLOB old_tarballs "${OUT_DIR}/nestprop_*.tar.gz")
if(old_tarballs)
  file(REMOVE ${old_tarballs})
endif()
file(COPY "${SOURCE_DIR}/r/" DESTINATION "${package}")

# The engine: the readers, the model, and the study runs that drive them.
# The console, the progress line, the invariant check, the classic run and
# main are the program's; the package has its own console, progress and
# check in r/src. Each engine file is compiled through a wrapper that
# first sets the package's floating-point rules (r/src/exact_arithmetic.h):
# R refuses compiler flags in a package's Makevars.
set(app_sources design lab_files merge options output_files plot report run_driver shards study summarise)
file(GLOB engine_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/data/*.cpp" "${SOURCE_DIR}/data/*.h"
     "${SOURCE_DIR}/model/*.cpp" "${SOURCE_DIR}/model/*.h" "${SOURCE_DIR}/app/*.h")
list(REMOVE_ITEM engine_files "data/check.cpp")
foreach(name IN LISTS app_sources)
  list(APPEND engine_files "app/${name}.cpp")
endforeach()
set(objects "")
foreach(file IN LISTS engine_files)
  get_filename_component(folder "${file}" DIRECTORY)
  file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${package}/src/${folder}")
  if(file MATCHES "\\.cpp$")
    string(REGEX REPLACE "[/.]" "_" stem "${file}")
    string(REGEX REPLACE "_cpp$" "" stem "${stem}")
    file(WRITE "${package}/src/engine_${stem}.cpp"
         "// The engine's ${file}, under the package's floating-point rules.\n"
         "#include \"exact_arithmetic.h\"\n#include \"${file}\"\n")
  endif()
endforeach()
file(GLOB glue RELATIVE "${package}/src" "${package}/src/*.cpp")
list(SORT glue)
foreach(file IN LISTS glue)
  string(REGEX REPLACE "\\.cpp$" ".o" object "${file}")
  string(APPEND objects " ${object}")
endforeach()
set(PROJECT_VERSION "${VERSION}")
configure_file("${SOURCE_DIR}/cmake/version.h.in" "${package}/src/app/version.h" @ONLY)
set(OBJECTS "${objects}")
configure_file("${SOURCE_DIR}/r/src/Makevars.in" "${package}/src/Makevars" @ONLY)
file(REMOVE "${package}/src/Makevars.in")
configure_file("${package}/src/Makevars" "${package}/src/Makevars.win" COPYONLY)

file(READ "${package}/DESCRIPTION" description)
string(REGEX REPLACE "\nVersion: [^\n]*" "\nVersion: ${VERSION}" description "${description}")
file(WRITE "${package}/DESCRIPTION" "${description}")

file(GLOB example_study "${SOURCE_DIR}/examples/lab/*.csv")
file(COPY ${example_study} DESTINATION "${package}/inst/extdata/lab")
file(GLOB classic_nest "${SOURCE_DIR}/examples/*.txt")
file(COPY ${classic_nest} DESTINATION "${package}/inst/extdata/classic")

execute_process(COMMAND "${R_COMMAND}" CMD build --no-manual nestprop
                WORKING_DIRECTORY "${OUT_DIR}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "R CMD build failed")
endif()
