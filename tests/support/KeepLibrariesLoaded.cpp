// Preloaded into the GL and Xvfb tests of the AddressSanitizer build (and into the programs they
// start): every library stays mapped until the process ends.
//
// SDL's shutdown ends the EGL display, and Mesa then unloads its driver (swrast_dri.so) with the
// blocks that driver's own globals still point at. LeakSanitizer scans only the globals of loaded
// libraries, so it reports those blocks as leaked, from "<unknown module>", which no suppression can
// name. With the driver kept loaded its blocks stay reachable, and any real leak inside it would be
// reported under its library's name.
extern "C" int dlclose(void*) {
    return 0;
}
