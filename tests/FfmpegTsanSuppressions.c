/*
 * Linked into every program of a thread sanitizer build. FFmpeg's libraries
 * are not built with the sanitizer: the decoder's frame threads hand buffers
 * over through atomics inside libavcodec that the sanitizer cannot see, and
 * it reports each hand-over as a race inside libavcodec or libavutil. GLib
 * and GStreamer (ryplay --talk-to) are the same: a message or buffer whose
 * last reference another thread drops is freed there, ordered only by their
 * own atomic reference counts. The runtime reads this hook from the program.
 */
const char *__tsan_default_suppressions(void);

const char *__tsan_default_suppressions(void) {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgst\n";
}
