// fontconfig keeps its configuration for the life of the process, and parts of it are no longer pointed at when
// the process ends; every test that draws text asks it for a face. That allocation is not a leak of ours.
// Compiled into every test program (cmake/Tessaly.cmake).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
