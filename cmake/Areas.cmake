# orbelin_area(FOLDER [LINUX] [WINDOWS] [WEB] [TESTS])
#
# Adds an area of the tree (a folder with its own CMakeLists.txt) when this build is one of the
# builds named: LINUX, WINDOWS (the MinGW-w64 cross build) or WEB (emscripten); a TESTS area
# only with BUILD_TESTING. An area listed for this build without its CMakeLists.txt fails the
# configure.
function(orbelin_area folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LINUX;WINDOWS;WEB;TESTS" "" "")
  if(arg_UNPARSED_ARGUMENTS OR NOT (arg_LINUX OR arg_WINDOWS OR arg_WEB))
    message(FATAL_ERROR "orbelin_area(${folder}): name its builds, LINUX, WINDOWS or WEB")
  endif()
  if(EMSCRIPTEN)
    set(here ${arg_WEB})
  elseif(WIN32)
    set(here ${arg_WINDOWS})
  else()
    set(here ${arg_LINUX})
  endif()
  if(NOT here OR (arg_TESTS AND NOT BUILD_TESTING))
    return()
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    message(FATAL_ERROR "the area ${folder} has no ${folder}/CMakeLists.txt")
  endif()
  add_subdirectory(${folder})
endfunction()

# orbelin_add_subfolders()
#
# Adds every subfolder of the calling folder that has a CMakeLists.txt (the areas' folders of
# tests/, bench/ and fuzz/), in the order of their names.
function(orbelin_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${entries})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
