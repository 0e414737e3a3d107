// A module that loads but offers no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int ActiveXNoExportModuleMarker() { return 1; }
