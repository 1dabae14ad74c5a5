# Helpers for the tests of every folder, defined before any folder so that none depends on
# another's being read first.

# command_line_test(NAME STATUS REGEX PROGRAM ARGS...): the exit status and the output (stdout,
# then stderr, matching REGEX) of a program on the given arguments.
function(command_line_test name status regex)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DSTATUS=${status} "-DEXPECTED_REGEX=${regex}"
             -P ${PROJECT_SOURCE_DIR}/cmake/expect_run.cmake ${ARGN})
endfunction()

# listed_from_folders(TARGET FOLDER...): TARGET makes a test of each file in the FOLDERs when ctest
# lists its tests, and ctest lists them again only once TARGET is newer than its last list. A
# folder's time moves when it gains or loses a file, so linking TARGET again then lets a bare build
# see a new row, and a removed one go, without configuring again.
function(listed_from_folders target)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARGN})
endfunction()
