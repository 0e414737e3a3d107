/*
 * Task-memory allocator over malloc and free; zero-size requests get one byte.
 */
#include <cstdlib>

#include "plat/com.h"

LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }
void CoTaskMemFree(LPVOID block) { std::free(block); }
