# Fails when the page's copy of the start-up's log formats (logFormats in reader.js) differs from
# the texts the plug-in writes: the control line and the marker in the settings reader, the colour
# line in the log's formatter.
# Usage: cmake -DREADER=reader.js -DSETTINGS=settings.cpp -DLOG=log.cpp -P check-log-lines.cmake
file(READ ${SETTINGS} settings_source)
file(READ ${LOG} log_source)
file(READ ${READER} reader_source)

# The first string literal given to CALL( in TEXT.
function(first_literal text call out)
    string(REGEX MATCH "${call}\\(\"([^\"]*)\"" found "${text}")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

first_literal("${settings_source}" "logValue" plugin_control)
first_literal("${settings_source}" "logLine" plugin_before_colors)
string(REGEX MATCH "\"(color [^\"]*)\"" found "${log_source}")
set(plugin_color "${CMAKE_MATCH_1}")

set(failed "")
foreach(pair "control;${plugin_control}" "beforeColors;${plugin_before_colors}" "color;${plugin_color}")
    list(GET pair 0 key)
    list(GET pair 1 expected)
    if(expected STREQUAL "")
        string(APPEND failed "\n  ${key}: no such text found in the plug-in's source")
        continue()
    endif()
    string(REGEX MATCH "\n *${key}: \"([^\"]*)\"" found "${reader_source}")
    if(NOT found)
        string(APPEND failed "\n  ${key}: missing from logFormats in ${READER}")
    elseif(NOT CMAKE_MATCH_1 STREQUAL expected)
        string(APPEND failed "\n  ${key}: the page has \"${CMAKE_MATCH_1}\", the plug-in writes \"${expected}\"")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "The colour page's log lines differ from the plug-in's:${failed}\n"
                        "Change logFormats in colors-page/reader.js to the plug-in's text.")
endif()
