#pragma once

#include <QFont>
#include <QMap>
#include <QString>

#include <functional>

// Registers the bundled font weights once and hands out fonts by weight name.
class FontManager {
public:
    using Resolver = std::function<QString(const QString& relative_path)>;

    // The process-wide instance, registering the fonts on first use.
    static FontManager& instance();
    static QFont get_font(int size = 11, const QString& font_type = QStringLiteral("REGULAR"));

    // A registry of its own over the files the resolver names; the instance uses resource_path.
    explicit FontManager(const Resolver& resolve);

    QFont font(int size = 11, const QString& font_type = QStringLiteral("REGULAR")) const;
    QString default_family() const { return default_family_; }
    QMap<QString, QString> families() const { return families_; }

private:
    QString default_family_;
    QMap<QString, QString> families_;
};
