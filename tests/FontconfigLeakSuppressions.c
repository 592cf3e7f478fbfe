/*
 * Linked into every program of an address sanitizer build. cairo finds the
 * text shapes' font through fontconfig, which keeps its configuration and
 * font caches for the life of the process; the leak checker reports them at
 * exit. GLib (under GStreamer, for ryplay's cameras and --talk-to) drops the
 * table of interned strings its library constructor allocated once the table
 * grows, by design, so that lookups need no lock; what a library allocates
 * while it loads (_dl_init) is its own for the life of the process. Where the
 * leak checker's stack stops in GLib (built without frame pointers) it names
 * no _dl_init, so GLib itself is named too. The runtime reads this hook from
 * the program.
 */
const char *__lsan_default_suppressions(void);

const char *__lsan_default_suppressions(void) {
    return "leak:libfontconfig.so\n"
           "leak:_dl_init\n"
           "leak:libglib-2.0.so\n";
}
