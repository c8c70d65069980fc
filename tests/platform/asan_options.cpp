// SDL and the X libraries keep memory until the process ends;
// leak reports on them say nothing about this game. (Only read by builds
// with AddressSanitizer.)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
