/*
 * Linked into every program of a thread sanitizer build. FFmpeg's libraries
 * are not built with the sanitizer: the decoder's frame threads hand buffers
 * over through atomics inside libavcodec that the sanitizer cannot see, and
 * it reports each hand-over as a race inside libavcodec or libavutil. GLib
 * and GStreamer (ryplay's cameras and --talk-to) are the same: a message or
 * buffer whose last reference another thread drops is freed there, ordered
 * only by their own atomic reference counts, and the packets they hand to
 * ryplay's callbacks on their streaming threads pass their own locks and
 * queues (signals through libffi, proxy lookups in libproxy), which the
 * sanitizer does not see either; the order they take their own locks in
 * looks like a cycle to it. The runtime reads this hook from the program.
 */
const char *__tsan_default_suppressions(void);

const char *__tsan_default_suppressions(void) {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libproxy.so\n"
           "race:libffi.so\n"
           "race:libgst\n"
           "deadlock:libgst\n";
}
