// Stands in for the application library: records the arguments it was started with (hex-encoded, one per
// line) in the file named by PELWICK_PROBE_OUT, and Qt's texts of its dialogs' buttons and of its file
// dialog's filter as the program's start left them (one per line) in the file named by
// PELWICK_PROBE_QT_TEXTS; fails its entry when PELWICK_PROBE_FAIL is set.
#include "pelwick/engine.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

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
    if (const char* out = std::getenv("PELWICK_PROBE_QT_TEXTS")) {
        if (FILE* f = std::fopen(out, "w")) {
            for (const auto& [context, text] :
                 {std::pair{"QPlatformTheme", "Open"}, std::pair{"QPlatformTheme", "Cancel"},
                  std::pair{"FileDialog", "Filter"}})
                std::fprintf(f, "%s\n", QCoreApplication::translate(context, text).toUtf8().constData());
            std::fclose(f);
        }
    }
    return std::getenv("PELWICK_PROBE_FAIL") ? 7 : 0;
}
