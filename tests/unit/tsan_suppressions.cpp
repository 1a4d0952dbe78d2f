// GCC 12's ThreadSanitizer runtime does not intercept pthread_mutex_clocklock,
// which std::timed_mutex uses for a steady-clock deadline. It therefore sees
// SendToSocket release its send lock without having seen it taken, and
// reports a mutex misuse that is not there. Only that report is silenced;
// data races are still reported.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NORVANE_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define NORVANE_UNDER_TSAN 1
#endif

#ifdef NORVANE_UNDER_TSAN
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "mutex:SendToSocket\n";
}
#endif
