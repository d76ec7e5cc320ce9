// The program's entry: checks for a display, maps the Song font family onto
// an installed CJK font and starts the windows.
#include <QApplication>
#include <QCommandLineParser>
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

// The options that start the window on a given line, such as a simulated
// module's: what they name is chosen in the connection panel and the address
// box, and the user still opens the port. Options speak English, as the
// command line does, whatever the window's language.
frmMain::StartChoices ParseStartChoices(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription("The TRM4820 module's window.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Choose COM<n> (or n) in the port list.", "COMn");
    const QCommandLineOption baud("baud", "Choose this rate in the rate list.", "rate");
    const QCommandLineOption station("station", "Put this station in the address box.", "n");
    parser.addOptions({port, baud, station});
    parser.process(app);  // --help, or an unknown option: says so and exits

    frmMain::StartChoices choices;
    const auto number = [&parser](const QCommandLineOption& option, const QString& prefix) -> std::optional<int> {
        if (!parser.isSet(option))
            return std::nullopt;
        QString text = parser.value(option).trimmed();
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            text = text.mid(prefix.size());
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < 0) {
            std::fprintf(stderr, "trm4820: --%s %s is not a number\n", qPrintable(option.names().first()),
                         qPrintable(parser.value(option)));
            std::exit(2);
        }
        return n;
    };
    choices.port = number(port, "COM");
    choices.rate = number(baud, "");
    if (parser.isSet(station))
        choices.station = parser.value(station).trimmed().toStdString();
    return choices;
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
    module.StartChoices = ParseStartChoices(app);
    module.Main();
    return app.exec();
}
