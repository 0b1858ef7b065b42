# orbelin_discover_tests(TARGET [gtest_discover_tests options...])
#
# Registers a GoogleTest program's tests. In the Linux builds each test case becomes a ctest
# test (gtest_discover_tests, with the options given). Under Wine (the Windows build) the
# program runs as one test, labelled windows: one process per test case would start Wine
# hundreds of times. Under Node.js (the browser build) it runs as one test too, NAME_wasm,
# labelled unit, its module inside its script (SINGLE_FILE): Node.js's own fetch cannot load a
# .wasm by a plain path. The options are for the Linux builds only.
function(orbelin_discover_tests target)
  if(EMSCRIPTEN)
    target_link_options(${target} PRIVATE -sSINGLE_FILE=1 -sENVIRONMENT=node)
    add_test(NAME ${target}_wasm COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>
             --gtest_brief=1)
    set_tests_properties(${target}_wasm PROPERTIES TIMEOUT 300 LABELS unit)
  elseif(WIN32)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS windows)
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
