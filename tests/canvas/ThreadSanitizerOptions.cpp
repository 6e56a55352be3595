// Under ThreadSanitizer: Qt paints and scales large images on its own pooled
// threads and hands work to them through its futex-based semaphores, which an
// uninstrumented Qt cannot show to the sanitizer, so it would report Qt's own
// memory traffic as races. Calls made from uninstrumented libraries are not
// checked here; every access of our own (instrumented) code still is. The
// environment's TSAN_OPTIONS (the suppressions file) add to this.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif
