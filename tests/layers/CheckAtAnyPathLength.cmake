# Run as a script:
#   cmake -DCHECK=<checker script> -DBINARY=<program> -DEXPECT=<regex> -DWORK=<folder> -P CheckAtAnyPathLength.cmake
# Runs the checker on the program through links whose paths (relative to
# WORK, so the clone's own path adds nothing) grow across more than a line's
# width, and fails unless the checker's output matches EXPECT every time.
# CMake wraps a message's text at a fixed width, so a verdict can read whole
# from one folder and split across two lines from a clone whose path is a few
# characters longer. A line break inside the verdict stays inside it for
# nearly as many consecutive lengths as the verdict has letters, so every
# third length is enough to meet it.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(missed "")
foreach(length RANGE 1 100 3)
  string(REPEAT "p" ${length} name)
  file(CREATE_LINK "${BINARY}" "${WORK}/${name}" SYMBOLIC)
  execute_process(COMMAND ${CMAKE_COMMAND} -DBINARY=${name} -P ${CHECK}
                  WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT "${out}${err}" MATCHES "${EXPECT}")
    list(APPEND missed ${length})
  endif()
  file(REMOVE "${WORK}/${name}")
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(missed)
  string(REPLACE ";" ", " missed "${missed}")
  message(FATAL_ERROR "the checker's verdict did not read \"${EXPECT}\" at path lengths ${missed}")
endif()
