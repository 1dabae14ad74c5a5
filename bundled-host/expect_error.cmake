# Runs the host on a scenario that it must refuse, and checks that it does so cleanly: the
# exit status STATUS (default 2, a malformed scenario) and the message EXPECTED on stderr,
# which defaults to what the scenario's first line names ("# error: NAME.scenario:LINE: ..."),
# or a message matching EXPECTED_REGEX; with EXPECTED_LOG, the working directory's Plumewake.log
# must hold exactly that file's bytes.
if(NOT DEFINED STATUS)
    set(STATUS 2)
endif()
if(NOT DEFINED EXPECTED AND NOT DEFINED EXPECTED_REGEX)
    file(STRINGS ${SCENARIO} first LIMIT_COUNT 1)
    string(REGEX REPLACE "^# error: " "" EXPECTED "${first}")
endif()
execute_process(COMMAND ${WINE_RUN} ${HOST} --plugin ${PLUGIN} --workdir ${WORKDIR} ${SCENARIO}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(STRIP "${err}" err)
# The host names the scenario as it was given; compare from its file name on.
string(REGEX REPLACE "^[^:]*[/\\\\]([^/\\\\]+\\.scenario:)" "\\1" err "${err}")
if(NOT status EQUAL STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout: ${out}\nstderr: ${err}")
endif()
if(DEFINED EXPECTED_REGEX)
    if(NOT err MATCHES "${EXPECTED_REGEX}")
        message(FATAL_ERROR "stderr:   ${err}\nexpected to match: ${EXPECTED_REGEX}")
    endif()
elseif(NOT err STREQUAL EXPECTED)
    message(FATAL_ERROR "stderr:   ${err}\nexpected: ${EXPECTED}")
endif()
if(DEFINED EXPECTED_LOG)
    file(READ ${EXPECTED_LOG} expected_log)
    set(log "(no Plumewake.log)")
    if(EXISTS ${WORKDIR}/Plumewake.log)
        file(READ ${WORKDIR}/Plumewake.log log)
    endif()
    if(NOT log STREQUAL expected_log)
        message(FATAL_ERROR "Plumewake.log:\n${log}\nexpected:\n${expected_log}\nstdout: ${out}")
    endif()
endif()
