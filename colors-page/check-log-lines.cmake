# Fails when the page's copy of the start-up's log formats (logFormats in numbers.js) differs, line
# for line, from what the plug-in's settings reader writes: each logValue and logLine text of
# settings.cpp in order, and logColor's format from log.cpp.
# Usage: cmake -DREADER=numbers.js -DSETTINGS=settings.cpp -DLOG=log.cpp -P check-log-lines.cmake
file(READ ${SETTINGS} settings_source)
file(READ ${LOG} log_source)
file(READ ${READER} reader_source)

string(REGEX MATCH "\"(color [^\"]*)\"" found "${log_source}")
set(color_format "${CMAKE_MATCH_1}")
set(plugin "")
string(REGEX MATCHALL "(logValue|logLine)\\(\"[^\"]*\"|logColor\\(" calls "${settings_source}")
foreach(call IN LISTS calls)
    if(call STREQUAL "logColor(")
        list(APPEND plugin "${color_format}")
    else()
        string(REGEX REPLACE "^[A-Za-z]+\\(\"(.*)\"$" "\\1" text "${call}")
        list(APPEND plugin "${text}")
    endif()
endforeach()

string(REGEX MATCH "const logFormats = {([^}]*)}" found "${reader_source}")
string(REGEX MATCHALL "\n *[A-Za-z]+: \"[^\"]*\"" entries "${CMAKE_MATCH_1}")
set(page "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n *[A-Za-z]+: \"(.*)\"$" "\\1" text "${entry}")
    list(APPEND page "${text}")
endforeach()

if(NOT page STREQUAL plugin)
    string(REPLACE ";" "\n    " plugin_lines "${plugin}")
    string(REPLACE ";" "\n    " page_lines "${page}")
    message(FATAL_ERROR "The colour page's log lines differ from the plug-in's start-up lines.\n"
                        "  the plug-in writes (${SETTINGS}, ${LOG}):\n    ${plugin_lines}\n"
                        "  logFormats in ${READER} has:\n    ${page_lines}\n"
                        "Make logFormats and startUpLogLines in colors-page/numbers.js follow the plug-in.")
endif()
