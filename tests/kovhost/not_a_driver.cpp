// A loadable library that exports no KOV entry points and no kov_module.
extern "C" __attribute__((visibility("default"))) int NotADriverAnswer() { return 42; }
