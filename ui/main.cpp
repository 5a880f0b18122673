// verdano: the window.

#include "ui/mainform.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Returned for an unknown option or a second file name; help and version return 0.
constexpr int ExitUsage = 2;

const char* const Usage =
    R"(Usage: verdano [LAWN]
Shows a robotic lawn mower at work on the lawn picture LAWN, in a window.
LAWN is a picture file in any format Qt reads (BMP, PNG, JPEG, GIF, ...):
pure black is an obstacle, every other colour is lawn. Without LAWN the
window reads "area2.bmp" in the working folder.

  -h, --help      this usage
  --version       the program's version

Qt's own options (-platform, -display, -style, ...) are taken as well.
)";

} // namespace

// Reads the command line twice: the raw argv first, for help and version, then what QApplication
// has left of it, for the lawn's name.
int main(int argc, char* argv[])
{
    // Answered before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        // Without this stop, "verdano -- --help" would print the usage instead of opening a file
        // called "--help".
        if (std::strcmp(argv[i], "--") == 0)
            break; // what follows is a file name
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("verdano %s\n", VERDANO_VERSION);
            return 0;
        }
    }

    QApplication app(argc, argv);
    // Where the kept settings live: ~/.config/Verdano/verdano.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("Verdano"));
    // Both names must be set before the form is built, because its constructor already restores
    // the kept settings.
    QCoreApplication::setApplicationName(QStringLiteral("verdano"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VERDANO_VERSION));
    // Qt has taken its own options out.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // Only the first argument is tested: "-- -x.bmp" leaves "-x.bmp" as the lawn, and a lone "-"
    // passes as a file name.
    if (!arguments.isEmpty() && arguments[0] == u"--")
        arguments.removeFirst();
    else if (!arguments.isEmpty() && arguments[0].startsWith(u'-') && arguments[0] != u"-") {
        std::fprintf(stderr, "verdano: unknown option %s\nUsage: verdano [LAWN]\n",
                     qPrintable(arguments[0]));
        return ExitUsage;
    }
    // Also refuses an option after the lawn: "a.bmp -x" passes the test above but counts as two.
    if (arguments.size() > 1) {
        std::fputs("verdano: one lawn file at most\nUsage: verdano [LAWN]\n", stderr);
        return ExitUsage;
    }

    // The constructor loads the lawn and reports a failure itself, so the window still opens
    // without one.
    TForm1 form(nullptr, {}, QLocale::system(), arguments.value(0, TForm1::DefaultLawnFile));
    form.show();
    return app.exec();
}
