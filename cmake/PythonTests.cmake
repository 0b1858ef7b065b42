# orbelin_add_python_test(NAME name SCRIPT file.py [XVFB] [ARGS arguments...])
#
# A test that runs a Python script of the tests (SCRIPT relative to the calling folder) with
# tests/support on its PYTHONPATH, so that it imports the shared harness by name: harness (the
# failure, check, wait_for, the process stop, the script's main), scripted_game_server (the
# scripted server and its replies), xvfb (the X display and xdotool), wine (Wine's prefix),
# window_scenarios and cluster (servers behind HAProxy). XVFB runs it on an Xvfb display of its own (tests/support/with-xvfb.sh).
# Labels, timeouts and the rest: set_tests_properties, as for any test.
function(orbelin_add_python_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "XVFB" "NAME;SCRIPT" "ARGS")
  if(NOT arg_NAME OR NOT arg_SCRIPT OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orbelin_add_python_test(NAME name SCRIPT file.py [XVFB] [ARGS ...])")
  endif()
  cmake_path(ABSOLUTE_PATH arg_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(command python3 ${arg_SCRIPT} ${arg_ARGS})
  if(arg_XVFB)
    list(PREPEND command ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb.sh)
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${command})
  set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT_MODIFICATION
    "PYTHONPATH=path_list_prepend:${PROJECT_SOURCE_DIR}/tests/support")
endfunction()
