# Runs CHECKER (the .exe under Wine) on the names and links that Windows treats apart, in the fresh
# folder WORK: device names are refused before anything opens them (reading COM1 would wait for
# ever), a path outside the ANSI code page is read, a dangling link is never taken for a free
# backup name, and a linked Plumewake.ini is never rewritten.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(problems "")
set(broken "toggle=86\n255 0 0 1.5\n")
set(whole "86\n255 0 0 1.5\n")

function(run_checker folder)
    execute_process(COMMAND ${CHECKER} ${ARGN} WORKING_DIRECTORY ${folder} TIMEOUT 60
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REPLACE "\r" "" output "${output}${errors}")
    string(REPLACE "\n" " " output "${output}")
    set(status "${status}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()

foreach(device COM1 AUX COM1.ini "\\\\.\\COM1" "nul .txt" lpt9.Plumewake.ini)
    run_checker(${WORK} "${device}")
    if(NOT status EQUAL 2 OR NOT output MATCHES "cannot be read: it is the name of a Windows device")
        string(APPEND problems "${device}: exit status ${status}: ${output}\n")
    endif()
endforeach()

foreach(folder "日本語" "😀 smoke")
    file(MAKE_DIRECTORY "${WORK}/${folder}")
    file(WRITE "${WORK}/${folder}/Plumewake.ini" "${whole}")
    run_checker(${WORK} "${folder}/Plumewake.ini")
    if(NOT status EQUAL 0 OR NOT output MATCHES "Plumewake.ini: the plug-in uses the whole file")
        string(APPEND problems "${folder}/Plumewake.ini: exit status ${status}: ${output}\n")
    endif()
endforeach()

# A dangling link as the first backup name: the backup takes the next name, and nothing appears
# where the link leads.
file(MAKE_DIRECTORY ${WORK}/dangling ${WORK}/elsewhere)
file(WRITE ${WORK}/dangling/Plumewake.ini "${broken}")
file(CREATE_LINK ../elsewhere/backup ${WORK}/dangling/Plumewake.ini.bak SYMBOLIC)
run_checker(${WORK}/dangling --repair)
file(READ ${WORK}/dangling/Plumewake.ini written)
set(kept "")
if(EXISTS ${WORK}/dangling/Plumewake.ini.bak2)
    file(READ ${WORK}/dangling/Plumewake.ini.bak2 kept)
endif()
if(NOT status EQUAL 0 OR NOT written STREQUAL whole OR NOT kept STREQUAL broken OR
   EXISTS ${WORK}/elsewhere/backup OR NOT IS_SYMLINK ${WORK}/dangling/Plumewake.ini.bak OR
   NOT output MATCHES "kept beside it as Plumewake.ini.bak2\\.")
    string(APPEND problems "a dangling link as Plumewake.ini.bak: exit status ${status}: ${output}\n")
endif()

# A Plumewake.ini that links to a file in another folder: that file stays as it is.
file(MAKE_DIRECTORY ${WORK}/linked)
file(WRITE ${WORK}/elsewhere/settings.ini "${broken}")
file(CREATE_LINK ../elsewhere/settings.ini ${WORK}/linked/Plumewake.ini SYMBOLIC)
run_checker(${WORK}/linked --repair)
file(READ ${WORK}/elsewhere/settings.ini target)
file(GLOB backups ${WORK}/linked/*.bak* ${WORK}/elsewhere/*.bak*)
if(NOT status EQUAL 1 OR NOT target STREQUAL broken OR backups OR
   NOT output MATCHES "Plumewake.ini: not repaired, since it is a link to .*settings.ini")
    string(APPEND problems "a linked Plumewake.ini: exit status ${status}: ${output}\n")
endif()

if(problems)
    message(FATAL_ERROR "plumewake-check on Windows' names and links:\n${problems}")
endif()
