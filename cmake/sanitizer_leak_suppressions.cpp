// Linked into every program of the AddressSanitizer build (-DQX_SANITIZE=ON),
// so that its tests, and the services those tests start, exit cleanly
// whatever starts them: LeakSanitizer reads these before any environment
// variable. Only leaks that are not ours belong here.

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // glibc's newlocale() builds its search path from LOCPATH and never frees
  // it: a few dozen bytes for each language the message catalogue prepares
  // at start-up (the unwinder stops inside libc, so the frame is the one named).
  return "leak:__argz_add_sep\n";
}
