# One INTERFACE target carries the project's warning set; every target of ours links it.
add_library(plumewake_warnings INTERFACE)
target_compile_options(plumewake_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wno-format-nonliteral)
