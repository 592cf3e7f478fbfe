/*
 * Linked into every program of a thread sanitizer build. FFmpeg's libraries
 * are not built with the sanitizer: the decoder's frame threads hand buffers
 * over through atomics inside libavcodec that the sanitizer cannot see, and
 * it reports each hand-over as a race inside libavcodec or libavutil. GLib and
 * GStreamer (the camera client's) are not built with it either: their queues
 * and slice allocator hand buffers between the pipeline's threads unseen. The
 * runtime reads this hook from the program.
 */
const char *__tsan_default_suppressions(void);

const char *__tsan_default_suppressions(void) {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgstreamer-1.0.so\n"
           "race:/gstreamer-1.0/\n"
           "race:libffi.so\n"
           "race:libproxy.so\n";
}
