/*
 * Linked into every program of an address sanitizer build. cairo finds the
 * text shapes' font through fontconfig, which keeps its configuration and
 * font caches for the life of the process; the leak checker reports them at
 * exit. GLib (under ryplay's RTSP client) allocates in its library
 * constructor what it keeps for the life of the process too; the leak
 * checker's stacks stop in GLib (built without frame pointers), so the
 * suppression names the library. The runtime reads this hook from the
 * program.
 */
const char *__lsan_default_suppressions(void);

const char *__lsan_default_suppressions(void) {
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n";
}
