/* A tiny shared library that the crash report benchmark maps many times, each copy under its own path. */
int crash_bench_module_value(void) { return 42; }
