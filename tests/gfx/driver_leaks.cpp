// LeakSanitizer: the GL driver and SDL keep a few one-time allocations from context
// creation for the life of the process (the same with zero or a hundred resets). The
// test fixture keeps the driver loaded so these frames keep their module names; our own
// objects are not covered by these patterns.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLdispatch.so\n"
           "leak:libSDL2-2.0.so\n";
}
