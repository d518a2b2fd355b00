/*
 * Registers the font files of FONT_PATHS with Qt and maps each weight name to the family Qt
 * reports for it. The REGULAR family is the fallback for weights that are missing.
 */
#include "lib/font_manager.h"

#include "config/cfg.h"
#include "lib/func.h"

#include <QFontDatabase>

#include <cstdio>

// Built on the first call, which must come after the QGuiApplication exists, as the font database
// needs it.
FontManager& FontManager::instance()
{
    static FontManager manager(resource_path);
    return manager;
}

QFont FontManager::get_font(int size, const QString& font_type)
{
    return instance().font(size, font_type);
}

FontManager::FontManager(const Resolver& resolve)
{
    for (const auto& [weight, path] : FONT_PATHS) {
        const int id = QFontDatabase::addApplicationFont(resolve(path));
        const QStringList found = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // A file that fails to load leaves its weight out of families_, so font() answers with the
        // default family.
        if (found.isEmpty())
            continue;
        families_.insert(weight, found.first());
        if (weight == QLatin1String("REGULAR"))
            default_family_ = found.first();
    }
    if (default_family_.isEmpty()) {
        std::puts("폰트 등록 실패");
        std::fflush(stdout);
        default_family_ = QStringLiteral("맑은 고딕");
        // Windows lists a font under its localised name only in that locale; elsewhere Malgun Gothic
        // answers to its English name.
        QFont::insertSubstitution(default_family_, QStringLiteral("Malgun Gothic"));
    }
}

QFont FontManager::font(int size, const QString& font_type) const
{
    return QFont(families_.value(font_type, default_family_), size);
}
