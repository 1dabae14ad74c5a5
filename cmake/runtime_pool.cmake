# The plug-in gives its C++ runtime's emergency exception pool back at unload through
# __gnu_cxx::__freeres, which libstdc++ defines but declares in no header. A toolchain without it
# would keep the pool at every reload, so the build stops instead.
include(CheckCXXSourceCompiles)

function(plumewake_require_runtime_pool_release)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-libgcc -static-libstdc++)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles([[
        namespace __gnu_cxx { void __freeres(); }
        int main() { __gnu_cxx::__freeres(); return 0; }
    ]] PLUMEWAKE_RUNTIME_POOL_RELEASE)
    if(NOT PLUMEWAKE_RUNTIME_POOL_RELEASE)
        message(FATAL_ERROR
            "${CMAKE_CXX_COMPILER}'s static libstdc++ does not define __gnu_cxx::__freeres(), which "
            "Plumewake.asi calls at unload to free the runtime's emergency exception pool; without "
            "it every reload of the plug-in would keep the pool. Use a MinGW-w64 GCC whose "
            "libstdc++ has it (GCC 12 and 14 do).")
    endif()
endfunction()
