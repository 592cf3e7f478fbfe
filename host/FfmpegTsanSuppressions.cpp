// Built into ryplay only with ThreadSanitizer. FFmpeg's libraries are not
// instrumented: the decoder's frame threads hand buffers over through
// atomics that TSan cannot see and reports as races inside libavcodec and
// libavutil. The runtime reads this hook of the executable.
extern "C" const char *__tsan_default_suppressions() {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n";
}
