# Helpers for the tests of every folder, defined before any folder so that none depends on
# another's being read first.

# command_line_test(NAME STATUS REGEX PROGRAM ARGS...): the exit status and the output (stdout,
# then stderr, matching REGEX) of a program on the given arguments.
function(command_line_test name status regex)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DSTATUS=${status} "-DEXPECTED_REGEX=${regex}"
             -P ${PROJECT_SOURCE_DIR}/cmake/expect_run.cmake ${ARGN})
endfunction()
