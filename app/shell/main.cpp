// The program's entry: checks for a display, maps the Song font family onto
// an installed CJK font and starts the windows.
#include <QApplication>
#include <QFont>

#include <cstdio>
#include <cstdlib>

#include "app/shell/module1.h"

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "trm4820: no graphical display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Start it from a desktop session, or under a virtual display: xvfb-run ./run.sh\n");
        return 1;
    }
    QApplication app(argc, argv);
    Module1::MapFonts();
    Module1 module;
    module.Main();
    return app.exec();
}
