// FFmpeg's libraries are not built with ThreadSanitizer: its frame threads
// hand buffers over through atomics that TSan cannot see, which it reports
// as races inside libavcodec and libavutil. The runtime reads this hook of
// the executable; in other builds it is an unused function.
extern "C" const char *__tsan_default_suppressions() {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n";
}
