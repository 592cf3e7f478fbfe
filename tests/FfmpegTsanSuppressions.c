/*
 * Linked into every program of a thread sanitizer build. FFmpeg's libraries
 * are not built with the sanitizer: the decoder's frame threads hand buffers
 * over through atomics inside libavcodec that the sanitizer cannot see, and
 * it reports each hand-over as a race inside libavcodec or libavutil.
 * GStreamer and GLib (ryplay's RTSP client) hand buffers and events from
 * thread to thread through their own locks and queues, which the sanitizer
 * does not see either: every packet handed to ryplay's callbacks on a
 * streaming thread would be reported, and the order they take their own
 * locks in seen as a cycle. The runtime reads this hook from the
 * program.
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
           "race:libgstreamer-1.0.so\n"
           "race:libgstbase-1.0.so\n"
           "race:libgstapp-1.0.so\n"
           "race:libgstrtp-1.0.so\n"
           "race:libgstrtsp-1.0.so\n"
           "race:gstreamer-1.0/*.so\n"
           "deadlock:libgstreamer-1.0.so\n"
           "deadlock:libgstbase-1.0.so\n"
           "deadlock:gstreamer-1.0/*.so\n";
}
