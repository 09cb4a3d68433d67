# Builds OUT/Corvella (the install unit: the executable and the release marker)
# and OUT/Corvella-VERSION-PLATFORM.tar.gz holding that one folder.
foreach(required EXECUTABLE OUT VERSION PLATFORM)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "package.cmake needs -D${required}=...")
  endif()
endforeach()

set(folder "${OUT}/Corvella")
set(archive "${OUT}/Corvella-${VERSION}-${PLATFORM}.tar.gz")
file(REMOVE_RECURSE "${folder}")
file(REMOVE "${archive}")
file(MAKE_DIRECTORY "${folder}")
file(COPY "${EXECUTABLE}" DESTINATION "${folder}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The marker that lets the updater replace this folder (development builds have none).
file(WRITE "${folder}/.corvella-release" "${VERSION}\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${archive}" Corvella
  WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${archive}")
endif()
message(STATUS "Release folder: ${folder}")
message(STATUS "Release archive: ${archive}")
