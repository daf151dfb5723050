// fgen-make-icons: writes the icon files a desktop's icon theme takes, from
// the knob's own drawing. Run by the build; not installed.
//
//   fgen-make-icons DIR NAME SIZE...
// writes DIR/<n>x<n>/apps/NAME.png for each SIZE and DIR/scalable/apps/NAME.svg.
#include "icon/AppIcon.h"
#include "icon/KnobIcon.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

// Exits with 2 for bad arguments and 1 when a folder or file cannot be written. DIR and NAME alone
// are enough: with no SIZE the loop is skipped and just the SVG is written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fgen-make-icons DIR NAME SIZE...\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    // Creates the folder with any missing parents and returns the full file path, or an empty
    // string on failure, which callers must test before writing.
    const auto place = [&](const QString& folder, const QString& file) -> QString {
        const QString path = dir + QLatin1Char('/') + folder;
        if (!QDir().mkpath(path)) {
            std::fprintf(stderr, "fgen-make-icons: cannot make %s\n", qPrintable(path));
            return {};
        }
        return path + QLatin1Char('/') + file;
    };
    for (int i = 3; i < argc; ++i) {
        // atoi gives 0 for text without a leading number, so the range check rejects it, while
        // "48x" passes as 48. PNGs written before a bad size stay on disk.
        const int n = std::atoi(argv[i]);
        if (n <= 0 || n > 1024) {
            std::fprintf(stderr, "fgen-make-icons: no size: %s\n", argv[i]);
            return 2;
        }
        // One arg call fills both markers: 48 gives "48x48/apps".
        const QString path = place(QStringLiteral("%1x%1/apps").arg(n), name + QStringLiteral(".png"));
        if (path.isEmpty() || !KnobIconImage(n).save(path, "PNG")) {
            std::fprintf(stderr, "fgen-make-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svgPath = place(QStringLiteral("scalable/apps"), name + QStringLiteral(".svg"));
    QFile svg(svgPath);
    const std::string document = KnobIconSvg();
    // The empty path is tested first, so open is not tried after a failed mkpath. A short count or
    // -1 from write also counts as failure.
    if (svgPath.isEmpty() || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(document.data(), static_cast<qint64>(document.size())) != static_cast<qint64>(document.size())) {
        std::fprintf(stderr, "fgen-make-icons: cannot write %s\n", qPrintable(svgPath));
        return 1;
    }
    return 0;
}
