// Stands in for the application library: records the arguments it was started with (hex-encoded, one per
// line) in the file named by PELWICK_PROBE_OUT, and fails its entry when PELWICK_PROBE_FAIL is set.
#include "pelwick/engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int pelwick_app_main(pelwick::Engine*, int argc,
                                                                       const char* const* argv) {
    if (const char* out = std::getenv("PELWICK_PROBE_OUT")) {
        if (FILE* f = std::fopen(out, "w")) {
            std::fprintf(f, "%d\n", argc);
            for (int i = 0; i < argc; ++i) {
                for (const char* p = argv[i]; *p; ++p)
                    std::fprintf(f, "%02x", static_cast<unsigned char>(*p));
                std::fprintf(f, "\n");
            }
            std::fclose(f);
        }
    }
    return std::getenv("PELWICK_PROBE_FAIL") ? 7 : 0;
}
