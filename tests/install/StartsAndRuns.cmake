# Starts a program and fails unless it is still running after a few seconds;
# it is then stopped.
# cmake -DPROGRAM=<file> -P StartsAndRuns.cmake
execute_process(COMMAND timeout 4 ${PROGRAM} RESULT_VARIABLE status)
# timeout's own status for a program it had to stop.
if(NOT status EQUAL 124)
    message(FATAL_ERROR "${PROGRAM} ended on its own within 4 s: ${status}")
endif()
