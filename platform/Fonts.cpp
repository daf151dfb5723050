/*
 * Chooses the font family: an installed Tahoma, else the one loaded from Wine's font files, else
 * the system's general font.
 */
#include "platform/Fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace {
QString LoadFamily() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return QStringLiteral("Tahoma");
    const char* const files[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};
    QString family;
    // Both files are registered even after the first has supplied the family name.
    for (const char* file : files) {
        if (!QFile::exists(QString::fromLatin1(file))) continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty()) family = families.first();
    }
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}
} // namespace

QString PanelFontFamily() {
    // The lookup runs once, on the first call, which needs the application object to exist
    // already.
    static const QString family = LoadFamily();
    return family;
}
