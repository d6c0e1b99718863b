# A register group added to the enum without its row in the table must not build: the table's
# rows are read by the group's number, so a missing row is read past the table at its first send.
# Nor may a row reuse another row's pending bit: the flush would send the other group's stale value.
# The unchanged table builds, so a failure below is the table's own check and nothing else.
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<tree> -DWORK=<scratch folder> -P RegisterGroupWithoutRow.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/link")
file(READ "${SOURCE_DIR}/link/RegisterTable.h" header)
file(COPY "${SOURCE_DIR}/link/RegisterTable.cpp" DESTINATION "${WORK}/link")

file(READ "${SOURCE_DIR}/link/RegisterTable.cpp" table)

function(compile text result output)
  file(WRITE "${WORK}/link/RegisterTable.h" "${text}")
  execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only "-I${WORK}" "-I${SOURCE_DIR}"
                          "${WORK}/link/RegisterTable.cpp"
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${errors}" PARENT_SCOPE)
endfunction()

compile("${header}" status errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the table does not build as it is:\n${errors}")
endif()

string(REPLACE "    Reject, " "    Reject,\n    Added, " added "${header}")
if(added STREQUAL header)
  message(FATAL_ERROR "the group Reject was not found in link/RegisterTable.h")
endif()
compile("${added}" status errors)
if(status EQUAL 0)
  message(FATAL_ERROR "a group without a row in the table builds")
endif()
if(NOT errors MATCHES "one row per register group")
  message(FATAL_ERROR "the table fails to build for another reason:\n${errors}")
endif()

# The header as it is again; the last row takes the bit of the row before it.
string(REGEX REPLACE "(\\{G::Reject, \"Reject\", )0x[0-9a-fA-F]+" "\\10x8000" reused "${table}")
if(reused STREQUAL table)
  message(FATAL_ERROR "the row of Reject was not found in link/RegisterTable.cpp")
endif()
file(WRITE "${WORK}/link/RegisterTable.cpp" "${reused}")
compile("${header}" status errors)
if(status EQUAL 0)
  message(FATAL_ERROR "a row reusing another row's pending bit builds")
endif()
if(NOT errors MATCHES "every group has a pending bit of its own")
  message(FATAL_ERROR "the table fails to build for another reason:\n${errors}")
endif()
