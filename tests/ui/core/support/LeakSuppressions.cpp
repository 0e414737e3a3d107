// fontconfig keeps its configuration for the life of the process (the drawing layer asks it for the default
// GUI font); that one allocation is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
