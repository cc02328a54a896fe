/*
 * Loads the embedded Liberation Sans once, on the first call, and applies it at 11 pixels; if
 * loading yields no family, the font is requested by name.
 */
#include "ProgramFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

void applyProgramFont() {
    static const QString family = [] {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Liberation Sans") : families.first();
    }();
    QFont font(family);
    font.setPixelSize(11);
    QApplication::setFont(font);
}
