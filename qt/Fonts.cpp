#include "qt/Fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace {
QString LoadFamily() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return QStringLiteral("Tahoma");
    // Only the regular face. Wine's tahomabd.ttf calls itself bold but has
    // the regular face's outlines, so bold text drawn with it looks regular;
    // without a bold face of the family the font engine emboldens the
    // regular one, which is visibly bold at the window's sizes.
    const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    QString family;
    if (QFile::exists(file))
        family = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file)).value(0);
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}
} // namespace

QString PanelFontFamily() {
    static const QString family = LoadFamily();
    return family;
}
