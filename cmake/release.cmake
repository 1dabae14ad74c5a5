# The shipped Windows files: small, and the same bytes from every build of one commit.
if(NOT WIN32)
    return()
endif()

# No build path in any object (the longer binary path is listed last, so it wins inside the tree).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
# A section per function and object, so the linker drops what nothing reaches.
add_compile_options(-ffunction-sections -fdata-sections)
# No link time stamp in the PE header or the export directory; no symbols.
add_link_options(-Wl,--no-insert-timestamp -Wl,--gc-sections -s)
# Archives without member dates, owners or modes.
foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

enable_language(RC)

# Gives a Windows target the version resource that its file properties show.
function(plumewake_version_resource target description file_name)
    set(rc_description "${description}")
    set(rc_file_name "${file_name}")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(rc_file_type VFT_DLL)
    else()
        set(rc_file_type VFT_APP)
    endif()
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc_file} @ONLY)
    target_sources(${target} PRIVATE ${rc_file})
endfunction()
