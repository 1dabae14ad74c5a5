# Runs the host on a malformed scenario and checks that it refuses it cleanly: the exit status
# for a malformed scenario and, on stderr, the message that the scenario's first line names
# ("# error: NAME.scenario:LINE: message").
file(STRINGS ${SCENARIO} first LIMIT_COUNT 1)
string(REGEX REPLACE "^# error: " "" expected "${first}")
execute_process(COMMAND ${WINE_RUN} ${HOST} --plugin ${PLUGIN} --workdir ${WORKDIR} ${SCENARIO}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(STRIP "${err}" err)
get_filename_component(name ${SCENARIO} NAME)
string(REGEX REPLACE "^[^:]*[/\\\\]([^/\\\\]+\\.scenario:)" "\\1" err "${err}")
if(NOT status EQUAL 2)
    message(FATAL_ERROR "exit status ${status}, expected 2\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT err STREQUAL expected)
    message(FATAL_ERROR "stderr:   ${err}\nexpected: ${expected}")
endif()
