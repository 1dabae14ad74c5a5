#include "host/runtime_pool.h"

// libstdc++ defines this beside its pool, for leak checkers, and declares it in no header. It only
// frees the pool. The build refuses a toolchain without it (cmake/runtime_pool.cmake).
namespace __gnu_cxx {
void __freeres();
}

void releaseRuntimePool() { __gnu_cxx::__freeres(); }
