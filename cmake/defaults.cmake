# What every target of ours gets, in one INTERFACE target: C++17 and the warning set. The two
# helpers below make every library and executable of the project and attach it.
add_library(plumewake_defaults INTERFACE)
target_compile_features(plumewake_defaults INTERFACE cxx_std_17)
target_compile_options(plumewake_defaults INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wno-format-nonliteral)

# plumewake_library(NAME STATIC|SHARED SOURCES...)
function(plumewake_library name type)
    add_library(${name} ${type} ${ARGN})
    target_link_libraries(${name} PRIVATE plumewake_defaults)
endfunction()

# plumewake_executable(NAME SOURCES...)
function(plumewake_executable name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE plumewake_defaults)
endfunction()

# The root of the support code's includes ("bundled-host/scenario.h"), linked by every target
# outside src/ and by none of the plug-in's: src/ reaches only its own headers.
add_library(plumewake_support_headers INTERFACE)
target_include_directories(plumewake_support_headers INTERFACE ${PROJECT_SOURCE_DIR})
