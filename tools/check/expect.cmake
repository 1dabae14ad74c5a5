# Runs CHECKER on FILE and compares its exit status with STATUS and its output, whole, with the
# file EXPECTED. Carriage returns are dropped: a Windows console writes them at every line end.
execute_process(COMMAND ${CHECKER} ${FILE} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\r" "" output "${output}")
file(READ ${EXPECTED} expected)
if(NOT status STREQUAL STATUS OR NOT output STREQUAL expected)
    message(FATAL_ERROR "plumewake-check ${FILE}: exit status ${status} (expected ${STATUS})\n"
                        "--- output ---\n${output}${errors}--- expected ---\n${expected}")
endif()
