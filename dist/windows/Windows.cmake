# The Windows programs' resources and the Windows downloads, from build-win/ (scripts/package
# makes the zip of the staged folder).

# Each program's icon, application manifest and version resource (dist/windows/): the window
# gets Common Controls 6 and per-monitor DPI awareness, the console programs neither.
set(ORBELIN_VERSION_PARTS)
foreach(part MAJOR MINOR PATCH TWEAK) # four numbers, 0 for a part project() leaves out
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND ORBELIN_VERSION_PARTS 0)
  else()
    list(APPEND ORBELIN_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN ORBELIN_VERSION_PARTS "," ORBELIN_VERSION_COMMAS)
list(JOIN ORBELIN_VERSION_PARTS "." ORBELIN_VERSION_DOTS)
function(orbelin_windows_resources target assembly kind description)
  set(ORBELIN_PROGRAM ${target})
  set(ORBELIN_ASSEMBLY ${assembly})
  set(ORBELIN_DESCRIPTION ${description})
  set(ORBELIN_ICON ${CMAKE_SOURCE_DIR}/assets/icons/orbelin.ico)
  set(ORBELIN_MANIFEST ${CMAKE_BINARY_DIR}/resources/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/${kind}.manifest.in ${ORBELIN_MANIFEST} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${ORBELIN_ICON};${ORBELIN_MANIFEST}")
endfunction()
orbelin_windows_resources(orbelin Orbelin.Window window "Orbelin")
orbelin_windows_resources(orbelin-server Orbelin.Server console "Orbelin game server")
orbelin_windows_resources(orbelin-bot Orbelin.Bot console "Orbelin bot")

# The Windows distribution (scripts/package): dist/orbelin-VERSION-windows-x64/ holds the
# stripped programs with the READMEs, the licence and the copyright file, as the zip has them.
set(ORBELIN_DIST_NAME orbelin-${PROJECT_VERSION}-windows-x64)
set(ORBELIN_DIST_DIR ${CMAKE_BINARY_DIR}/dist/${ORBELIN_DIST_NAME})
set(ORBELIN_DIST_FILES)
# strip dates the programs' headers SOURCE_DATE_EPOCH: the release date.
execute_process(COMMAND date -u -d ${ORBELIN_RELEASE_DATE} +%s
  OUTPUT_VARIABLE ORBELIN_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(program orbelin orbelin-server orbelin-bot)
  add_custom_command(OUTPUT ${ORBELIN_DIST_DIR}/${program}.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBELIN_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORBELIN_RELEASE_EPOCH}
      ${CMAKE_STRIP} -o ${ORBELIN_DIST_DIR}/${program}.exe $<TARGET_FILE:${program}>
    DEPENDS ${program} VERBATIM)
  list(APPEND ORBELIN_DIST_FILES ${ORBELIN_DIST_DIR}/${program}.exe)
endforeach()
# The player's guide is the game's text; the developers' README stays with the sources.
foreach(text doc/guide.md:guide.txt server/README.md:orbelin-server-README.md
    bot/README.md:orbelin-bot-README.md LICENSE:LICENSE.txt dist/debian/copyright:copyright.txt)
  string(REPLACE ":" ";" text ${text})
  list(GET text 0 from)
  list(GET text 1 to)
  add_custom_command(OUTPUT ${ORBELIN_DIST_DIR}/${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${from} ${ORBELIN_DIST_DIR}/${to}
    DEPENDS ${CMAKE_SOURCE_DIR}/${from} VERBATIM)
  list(APPEND ORBELIN_DIST_FILES ${ORBELIN_DIST_DIR}/${to})
endforeach()

# The setup program (dist/windows/setup.nsi), with NSIS's makensis where it is installed.
find_program(ORBELIN_MAKENSIS makensis)
if(ORBELIN_MAKENSIS)
  set(ORBELIN_SETUP ${CMAKE_BINARY_DIR}/orbelin-setup-${PROJECT_VERSION}.exe)
  set(ORBELIN_MAKENSIS_COMMAND ${ORBELIN_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION}
    -DVERSION4=${ORBELIN_VERSION_DOTS} -DDIST=${ORBELIN_DIST_DIR}
    -DICON=${CMAKE_SOURCE_DIR}/assets/icons/orbelin.ico)
  add_custom_command(OUTPUT ${ORBELIN_SETUP}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORBELIN_RELEASE_EPOCH}
      ${ORBELIN_MAKENSIS_COMMAND} -DOUTFILE=${ORBELIN_SETUP} ${CMAKE_SOURCE_DIR}/dist/windows/setup.nsi
    DEPENDS ${ORBELIN_DIST_FILES} ${CMAKE_SOURCE_DIR}/dist/windows/setup.nsi
      ${CMAKE_SOURCE_DIR}/assets/icons/orbelin.ico VERBATIM)
  list(APPEND ORBELIN_DIST_FILES ${ORBELIN_SETUP})
  # Made again from the same files, the setup program is the same bytes.
  add_test(NAME orbelin_setup_made_twice_is_the_same
    COMMAND sh -c "script=$1 made=$2; shift 2; \"$@\" -DOUTFILE=\"$made.again\" \"$script\" &&
cmp \"$made\" \"$made.again\"" sh ${CMAKE_SOURCE_DIR}/dist/windows/setup.nsi ${ORBELIN_SETUP}
      ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORBELIN_RELEASE_EPOCH} ${ORBELIN_MAKENSIS_COMMAND})
  set_tests_properties(orbelin_setup_made_twice_is_the_same PROPERTIES LABELS windows)
endif()
add_custom_target(orbelin_windows_dist ALL DEPENDS ${ORBELIN_DIST_FILES})
