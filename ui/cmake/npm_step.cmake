# One npm step of the UI build, run as a script by ui/CMakeLists.txt:
#   cmake -DNPM=... -DUI_DIR=... -DSTEP=install|build [-DOUT_DIR=... -DVERSION=...] -P npm_step.cmake
#
# Every build directory of a source tree shares ui/node_modules, and npm ci
# deletes it before reinstalling, so each step holds a lock beside it.

file(LOCK "${UI_DIR}/.npm.lock" GUARD PROCESS TIMEOUT 900)

function(run_npm)
  execute_process(COMMAND "${NPM}" ${ARGN} WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ${ARGN} failed (${result})")
  endif()
endfunction()

if(STEP STREQUAL "install")
  # Another build directory may already have installed this very lockfile.
  file(SHA256 "${UI_DIR}/package-lock.json" wanted)
  set(marker "${UI_DIR}/node_modules/.corvella-lock-sha256")
  if(EXISTS "${marker}")
    file(READ "${marker}" installed)
    if(installed STREQUAL wanted)
      return()
    endif()
  endif()
  run_npm(ci --no-audit --no-fund)
  file(WRITE "${marker}" "${wanted}")
elseif(STEP STREQUAL "build")
  # The pages name the version the build gives the program (vite.config.ts).
  set(ENV{CORVELLA_VERSION} "${VERSION}")
  run_npm(run --silent typecheck)
  run_npm(run --silent build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn)
else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
