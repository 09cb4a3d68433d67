# Starts the real executable with XDG_CONFIG_HOME pointing at a file, where no
# folder can be made, and expects status 101 and the build-failure line.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/config-is-a-file "not a folder")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${WORK}/config-is-a-file HOME=${WORK} ${APP}
  RESULT_VARIABLE status
  ERROR_VARIABLE err
  OUTPUT_QUIET
  TIMEOUT 60)
if(NOT status EQUAL 101)
  message(FATAL_ERROR "expected exit status 101, got '${status}'; stderr: ${err}")
endif()
if(NOT err MATCHES "\\[Lumenark\\] Failed to build the application: sql service: ")
  message(FATAL_ERROR "unexpected stderr: ${err}")
endif()
message(STATUS "status 101 with: ${err}")
