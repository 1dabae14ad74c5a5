# Runs CHECKER with ARGUMENT and compares its exit status with 0 and its output, whole, with
# usage.txt beside this script. Carriage returns are dropped, as a Windows console writes them.
execute_process(COMMAND ${CHECKER} ${ARGUMENT} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\r" "" output "${output}")
file(READ ${CMAKE_CURRENT_LIST_DIR}/usage.txt expected)
if(NOT status STREQUAL "0" OR NOT output STREQUAL expected)
    message(FATAL_ERROR "plumewake-check ${ARGUMENT}: exit status ${status} (expected 0)\n"
                        "--- output ---\n${output}${errors}--- expected ---\n${expected}")
endif()
