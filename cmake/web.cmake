# The WebAssembly builds (Emscripten): nestprop.js, the program for Node on
# the real file system, and nestprop.html, the page, with the program's
# module, its scripts and styles inlined.

# WebAssembly's 128-bit vectors (every browser since 2021, Node since 16.4):
# the four-lane kernels' generic vectors become vector instructions rather
# than lane-by-lane code. Integer lanes only: no result changes.
target_compile_options(nestprop_core PRIVATE -msimd128)

# One file for Node: the module inlined, the real file system, and the
# process's exit status as the program's.
set_target_properties(nestprop PROPERTIES SUFFIX ".js")
target_link_options(nestprop PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
                    -sSINGLE_FILE=1)

# The page's module: made afresh in a worker for each job, its main run
# on files written into its memory.
add_executable(nestprop_web app/main.cpp)
nestprop_target_settings(nestprop_web)
target_link_libraries(nestprop_web PRIVATE nestprop_core)
set_target_properties(nestprop_web PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/page")
target_link_options(nestprop_web PRIVATE -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=createNestprop
                    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
                    -sEXPORTED_RUNTIME_METHODS=callMain,FS -sDYNAMIC_EXECUTION=0)

find_program(NODE_COMMAND node REQUIRED)
file(GLOB page_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/web/*")
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/nestprop.html"
  COMMAND "${NODE_COMMAND}" "${PROJECT_SOURCE_DIR}/web/build/inline.mjs" "${PROJECT_SOURCE_DIR}/web"
          "${PROJECT_BINARY_DIR}/page/nestprop_web.js" "${PROJECT_BINARY_DIR}/page/nestprop_web.wasm"
          "${PROJECT_VERSION}" "${PROJECT_BINARY_DIR}/nestprop.html"
  DEPENDS nestprop_web ${page_sources} "${PROJECT_SOURCE_DIR}/web/build/inline.mjs"
  COMMENT "The page: build/web/nestprop.html, one file"
  VERBATIM)
add_custom_target(web_page ALL DEPENDS "${PROJECT_BINARY_DIR}/nestprop.html")

# Every replicate implementation of this build against the plain steps, run
# under Node by the tests: the WebAssembly kernels have no other check of
# their own bits.
add_executable(kernel_check tests/web/kernel_check.cpp)
nestprop_target_settings(kernel_check)
target_link_libraries(kernel_check PRIVATE nestprop_core)
set_target_properties(kernel_check PROPERTIES SUFFIX ".js")
target_link_options(kernel_check PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1)
