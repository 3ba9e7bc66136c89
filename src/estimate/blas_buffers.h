// Work buffers of the linear algebra library kept per thread, so that threads
// factoring blocks at the same time do not queue for the library's buffer lock.
#pragma once

#include <cstdint>

namespace tarno {

// Buffers the calling thread holds in its cache: 0 before its first call of a
// level-2 or level-3 routine of the library, 1 afterwards when the cache is
// in use. Referencing it links the cache into the program.
int32_t BUFHLD();

}  // namespace tarno
