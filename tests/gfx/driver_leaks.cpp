// LeakSanitizer: the GL driver and SDL keep a few one-time allocations from context
// creation for the life of the process (the same with zero or a hundred resets). The
// test fixture keeps the driver loaded so these frames keep their module names; our own
// objects are not covered by these patterns. Linked into every test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLdispatch.so\n"
           "leak:libSDL2-2.0.so\n";
}

#if defined(__SANITIZE_ADDRESS__)
// Tests that open and close the display make SDL unload the driver at the end; a leak
// report made after that names no module and no pattern above matches. Under the
// sanitizers no library is ever unloaded, so every test keeps the driver's names.
extern "C" int dlclose(void*) {
    return 0;
}
#endif
