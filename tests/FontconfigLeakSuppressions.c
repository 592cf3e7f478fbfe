/*
 * Linked into every program of an address sanitizer build. cairo finds the
 * text shapes' font through fontconfig, which keeps its configuration and
 * font caches for the life of the process; GLib (under GStreamer, the camera
 * client's) leaks its quark table each time it grows, by design, and keeps
 * its type tables for the life of the process. The leak checker reports them
 * at exit. The runtime reads this hook from the program.
 */
const char *__lsan_default_suppressions(void);

const char *__lsan_default_suppressions(void) {
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n";
}
