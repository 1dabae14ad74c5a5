# Helpers for the tests of every folder, defined before any folder so that none depends on
# another's being read first.

# command_line_test(NAME STATUS REGEX PROGRAM ARGS...): the exit status and the output (stdout,
# then stderr, matching REGEX) of a program on the given arguments.
function(command_line_test name status regex)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DSTATUS=${status} "-DEXPECTED_REGEX=${regex}"
             -P ${PROJECT_SOURCE_DIR}/cmake/expect_run.cmake ${ARGN})
endfunction()

# wine_test(NAME TIMEOUT COMMAND... [WORKING_DIRECTORY DIR]): a test of the Windows build that runs
# Windows programs, each as ${wine_run} PROGRAM (the preset's emulator, tools/wine-run). It waits
# for the fixture "wine" to make the private prefix, and ends before the fixture's last test stops
# the prefix's server: a test that missed either would race the others for the prefix or leave a
# server behind.
set(wine_run ${CMAKE_CROSSCOMPILING_EMULATOR})
function(wine_test name timeout)
    # Parsed so that an argument holding a list ("-DCHECKER=wine;program") stays one argument.
    cmake_parse_arguments(PARSE_ARGV 2 test "" "" "")
    add_test(NAME ${name} ${test_UNPARSED_ARGUMENTS})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${timeout})
endfunction()

# listed_from_folders(TARGET FOLDER...): TARGET makes a test of each file in the FOLDERs when ctest
# lists its tests, and ctest lists them again only once TARGET is newer than its last list. A
# folder's time moves when it gains or loses a file, so linking TARGET again then lets a bare build
# see a new row, and a removed one go, without configuring again.
function(listed_from_folders target)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARGN})
endfunction()
