# Packs the Windows ZIP: SOURCE (the tree), EXE (nestprop.exe), PAGE
# (nestprop.html, put beside the exe where it is built), STAGE (a
# scratch folder), NAME (the ZIP's name and top folder), OUTPUT (where it
# goes). Text files get Windows line ends, so that Notepad shows them.
file(REMOVE_RECURSE "${STAGE}")
set(top "${STAGE}/${NAME}")
file(MAKE_DIRECTORY "${top}")
file(COPY "${EXE}" DESTINATION "${top}")
if(EXISTS "${PAGE}")
  file(COPY "${PAGE}" DESTINATION "${top}")
endif()
foreach(pair "README.md;README.txt" "LICENSE;LICENSE.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ "${SOURCE}/${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${top}/${to}" "${text}")
endforeach()
file(COPY "${SOURCE}/examples/" DESTINATION "${top}/examples")
file(MAKE_DIRECTORY "${OUTPUT}")
file(REMOVE "${OUTPUT}/${NAME}.zip")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${OUTPUT}/${NAME}.zip" --format=zip "${NAME}"
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "could not pack ${OUTPUT}/${NAME}.zip")
endif()
