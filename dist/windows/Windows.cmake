# The Windows downloads, from build-win/ (scripts/package makes the zip of the folder).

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
foreach(text README.md:README.md server/README.md:orbelin-server-README.md
    bot/README.md:orbelin-bot-README.md LICENSE:LICENSE.txt dist/debian/copyright:copyright.txt)
  string(REPLACE ":" ";" text ${text})
  list(GET text 0 from)
  list(GET text 1 to)
  add_custom_command(OUTPUT ${ORBELIN_DIST_DIR}/${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${from} ${ORBELIN_DIST_DIR}/${to}
    DEPENDS ${CMAKE_SOURCE_DIR}/${from} VERBATIM)
  list(APPEND ORBELIN_DIST_FILES ${ORBELIN_DIST_DIR}/${to})
endforeach()
add_custom_target(orbelin_windows_dist ALL DEPENDS ${ORBELIN_DIST_FILES})
