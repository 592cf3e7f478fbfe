/*
 * Linked into every program of a thread sanitizer build. FFmpeg's libraries
 * are not built with the sanitizer: the decoder's frame threads hand buffers
 * over through atomics inside libavcodec that the sanitizer cannot see, and
 * it reports each hand-over as a race inside libavcodec or libavutil. The
 * runtime reads this hook from the program.
 */
const char *__tsan_default_suppressions(void);

const char *__tsan_default_suppressions(void) {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n";
}
