# What the browser build (build-web/, emscripten: the core compiled to WebAssembly, the page web/
# over it, and the core's unit tests run under Node.js) needs before its areas, which are in the
# one list of CMakeLists.txt. orbelin-server's build (build/) embeds the page's files from here.
# em++ links with Debian's node-acorn, which Node.js finds only on this path, however the build
# is started.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")
# The native build whose results some tests compare with (the web preset sets it too).
set(ORBELIN_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The native build (build/)")
set(ORBELIN_WEB_FLAGS -fexceptions)
add_compile_options(${ORBELIN_WEB_FLAGS})
add_link_options(${ORBELIN_WEB_FLAGS} -sALLOW_MEMORY_GROWTH=1)

# GoogleTest from Debian's sources, built by em++, without our warning flags and without threads.
if(BUILD_TESTING)
  get_directory_property(orbelin_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${ORBELIN_WEB_FLAGS}")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${orbelin_options}")
endif()
