// Default sanitizer settings of the test programs: leaks and races inside system libraries that
// the game does not own (GL drivers, D-Bus, GLib, GStreamer) are suppressed by the lists in tests/.
// The environment (LSAN_OPTIONS, TSAN_OPTIONS) still adds to or overrides these.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" QIM_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}
// The thread-local blocks of libraries loaded at run time (the GL driver's) are not tracked: with
// this system's C library the leak checker's tracer crashes at exit now and then while it walks
// them. Those blocks then count as no roots, which could only report a leak, never hide one.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
extern "C" const char* __tsan_default_options() {
  return "suppressions=" QIM_SOURCE_DIR "/tests/tsan.supp:halt_on_error=1";
}
