# What the Windows build (the core and its unit tests, the server, the bot and the Win32 window,
# cross-built with MinGW-w64: cmake/mingw-w64-x86_64.cmake) needs before its areas. Its tests run
# under Wine (scripts/wine-run.sh). Its areas are in the one list of CMakeLists.txt.
enable_language(RC)
find_package(Threads REQUIRED)

# Windows 7 and later: what Asio and the window's calls are written against.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# No link time in the programs' headers: the same tree links the same bytes.
add_link_options(-Wl,--no-insert-timestamp)

# GoogleTest from Debian's sources, built by the cross compiler, without our warning flags.
if(BUILD_TESTING)
  get_directory_property(orbelin_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${orbelin_options}")
endif()

# Boost's header-only libraries (Asio, Beast) from the host's Boost: only the boost/ folder is put
# on the include path, so the cross compiler keeps its own C library headers.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/boost-include)
file(CREATE_LINK /usr/include/boost ${CMAKE_BINARY_DIR}/boost-include/boost SYMBOLIC)
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/boost-include
  INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/boost-include)

# Every test program runs under Wine with the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
