# The browser build (build-web/, emscripten): the core compiled to WebAssembly, the page web/
# over it, and the core's unit tests run under Node.js. orbelin-server's build (build/) embeds
# the page's files from here.
# em++ links with Debian's node-acorn, which Node.js finds only on this path, however the build
# is started.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")
# The native build whose results some tests compare with (the web preset sets it too).
set(ORBELIN_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The native build (build/)")
set(ORBELIN_WEB_FLAGS -fexceptions)
add_compile_options(${ORBELIN_WEB_FLAGS})
add_link_options(${ORBELIN_WEB_FLAGS} -sALLOW_MEMORY_GROWTH=1)

# GoogleTest from Debian's sources, built by em++, without our warning flags and without threads.
get_directory_property(orbelin_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${ORBELIN_WEB_FLAGS}")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${orbelin_options}")

enable_testing()
include(GoogleTest)
# Each test program runs under Node.js (the toolchain's emulator) as one test. Its module is
# inside its script (SINGLE_FILE): Node.js's own fetch cannot load a .wasm by a plain path.
function(gtest_discover_tests target)
  target_link_options(${target} PRIVATE -sSINGLE_FILE=1 -sENVIRONMENT=node)
  add_test(NAME ${target}_wasm COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>
           --gtest_brief=1)
  set_tests_properties(${target}_wasm PROPERTIES TIMEOUT 300 LABELS unit)
endfunction()

foreach(area game web tests/game tests/web)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${area}/CMakeLists.txt)
    add_subdirectory(${area})
  endif()
endforeach()
