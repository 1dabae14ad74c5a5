# What every target of ours gets, in one INTERFACE target: C++17 and the warning set. The two
# helpers below make every library and executable of the project and attach it.
add_library(plumewake_defaults INTERFACE)
target_compile_features(plumewake_defaults INTERFACE cxx_std_17)
target_compile_options(plumewake_defaults INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wno-format-nonliteral)

# The build under AddressSanitizer and UBSan, the sanitize preset's: every target of ours compiled
# and linked with them, and the folders whose figures or allocator they would spoil left out.
option(PLUMEWAKE_SANITIZE "Build the native tests under AddressSanitizer and UBSan" OFF)
if(PLUMEWAKE_SANITIZE)
    target_compile_options(plumewake_defaults INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(plumewake_defaults INTERFACE -fsanitize=address,undefined)
endif()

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

# plumewake_sources_of(OUT TARGET...): the sources of those targets, as full paths, for a build
# that compiles the same code again (a variant of the plug-in, the fuzzers' instrumented copies),
# so that a file added to a target is in every copy of it.
function(plumewake_sources_of out)
    set(sources "")
    foreach(target IN LISTS ARGN)
        get_target_property(folder ${target} SOURCE_DIR)
        get_target_property(target_sources ${target} SOURCES)
        foreach(source IN LISTS target_sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
            list(APPEND sources ${source})
        endforeach()
    endforeach()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# plumewake_folder_headers(NAME FOLDER): NAME, the include target of one support folder, by which
# "FOLDER/x.h" is named from the project's root as src/'s headers are from src/. Its root, in the
# build tree, holds that folder alone, so that a target reaches only the folders it links and an
# include of any other fails to compile.
function(plumewake_folder_headers name folder)
    set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
endfunction()
