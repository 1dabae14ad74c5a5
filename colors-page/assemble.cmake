# Writes OUT: page.html with the style sheet and the scripts of SOURCE put inline, one file that
# needs nothing beside it.
foreach(part style.css reader.js repair.js page.js)
    file(READ ${SOURCE}/${part} content)
    string(REPLACE "." "_" name ${part})
    set(${name} "${content}")
endforeach()
configure_file(${SOURCE}/page.html ${OUT} @ONLY NEWLINE_STYLE UNIX)
