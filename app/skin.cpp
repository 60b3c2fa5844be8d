#include "app/skin.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "app/settings_file.h"

// Resources of a static library are registered by hand, from the global namespace.
static void register_skin_resources() {
    Q_INIT_RESOURCE(skins);
}

namespace app {
namespace {

QByteArray resource_bytes(const QString& name) {
    static const bool registered = (register_skin_resources(), true);
    (void)registered;
    QFile file(QStringLiteral(":/velkora/skins/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray& template_bytes() {
    static const QByteArray bytes = resource_bytes(QStringLiteral("skin_template.qss"));
    return bytes;
}

const QByteArray& palette_table_bytes() {
    static const QByteArray bytes = resource_bytes(QStringLiteral("palettes.txt"));
    return bytes;
}

// Lines of the table: number, name and six colours; blank lines and "#" comments are skipped.
std::vector<skin_palette> read_palette_table(const QString& table) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    std::vector<skin_palette> skins;
    for (const QString& line : table.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = trimmed.split(blanks);
        if (fields.size() != 8) {
            continue;
        }
        skins.push_back({fields[0].toInt(), fields[1], QColor(fields[2]), QColor(fields[3]),
                         QColor(fields[4]), QColor(fields[5]), QColor(fields[6]),
                         QColor(fields[7])});
    }
    return skins;
}

double relative_luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

QColor mix(const QColor& first, const QColor& second, double share_of_second) {
    const auto channel = [share_of_second](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share_of_second));
    };
    return QColor(channel(first.red(), second.red()), channel(first.green(), second.green()),
                  channel(first.blue(), second.blue()));
}

// Light accents would vanish as title text on a light window, so titles use a darker shade.
QColor readable_on(const QColor& colour, const QColor& background) {
    QColor shade = colour;
    for (int step = 0; step < 20 && contrast_ratio(shade, background) < 4.5; ++step) {
        shade = shade.darker(110);
    }
    return shade;
}

QString style_sheet_of(const skin_palette& skin) {
    const QColor white(0xff, 0xff, 0xff);
    const QColor ink(0x1a, 0x1a, 0x1a);
    const QColor on_accent =
        contrast_ratio(white, skin.accent) >= contrast_ratio(ink, skin.accent) ? white : ink;
    const std::pair<const char*, QString> values[] = {
        {"@number@", QString::number(skin.number)},
        {"@name@", skin.name},
        {"@window@", skin.window.name()},
        {"@text@", skin.text.name()},
        {"@muted@", mix(skin.text, skin.window, 0.45).name()},
        {"@base@", skin.base.name()},
        {"@button@", skin.button.name()},
        {"@button_light@", skin.button.lighter(106).name()},
        {"@button_dark@", skin.button.darker(112).name()},
        {"@accent@", skin.accent.name()},
        {"@accent_text@", readable_on(skin.accent, skin.window).name()},
        {"@on_accent@", on_accent.name()},
        {"@border@", skin.border.name()},
    };
    QString sheet = QString::fromUtf8(template_bytes());
    for (const auto& [placeholder, value] : values) {
        sheet.replace(QLatin1String(placeholder), value);
    }
    return sheet;
}

}  // namespace

const std::vector<skin_palette>& carried_skins() {
    static const std::vector<skin_palette> skins =
        read_palette_table(QString::fromUtf8(palette_table_bytes()));
    return skins;
}

QString skin_style_sheet(int skin_number) {
    const std::vector<skin_palette>& skins = carried_skins();
    if (skin_number < 1 || skin_number > static_cast<int>(skins.size())) {
        return {};
    }
    return style_sheet_of(skins[static_cast<std::size_t>(skin_number - 1)]);
}

QByteArray skin_set_bytes() {
    return QByteArrayLiteral("[template]\n") + template_bytes() +
           QByteArrayLiteral("[palettes]\n") + palette_table_bytes();
}

std::filesystem::path skin_file_path(const std::filesystem::path& program_directory) {
    return settings_path(program_directory).parent_path() / skin_file_name;
}

void ensure_skin_dll(const std::filesystem::path& program_directory) {
    const std::filesystem::path path = skin_file_path(program_directory);
    if (!path.has_parent_path()) {
        return;  // the program's directory is unknown
    }
    // Anything of that name, a dangling link included, is left alone and never written through.
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found) {
        return;
    }
    // Written under a temporary name in the same folder and renamed once complete, so that a write
    // that fails or is cut short leaves nothing of that name and a later start tries again.
    // Unbuffered, so that a failed write is seen here and never committed.
    QSaveFile file(QString::fromStdString(path.string()));
    const QByteArray bytes = skin_set_bytes();
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(bytes) == bytes.size()) {
        file.commit();
    }
}

void attach_skin(int skin_number, const std::filesystem::path& program_directory) {
    ensure_skin_dll(program_directory);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        application->setStyleSheet(skin_style_sheet(skin_number));
    }
}

double contrast_ratio(const QColor& first, const QColor& second) {
    const double a = relative_luminance(first);
    const double b = relative_luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace app
