#pragma once
// The program's skins: 33 colour schemes over one style-sheet template, numbered 1 to 33, applied
// to the whole application. The carried skin set is also written once beside the program as the
// hidden file ".SkinH_EL.dll": a line "[template]", the template, a line "[palettes]", the palette
// table. The program never reads that file back; the skins always come from its built-in copy.

#include <QByteArray>
#include <QColor>
#include <QString>

#include <filesystem>
#include <vector>

namespace app {

inline constexpr int skin_count = 33;
inline constexpr int start_skin = 10;  // the one the start-up applies
inline constexpr char skin_file_name[] = ".SkinH_EL.dll";

// One carried colour scheme; the other shades of a skin are derived from these.
struct skin_palette {
    int number = 0;
    QString name;
    QColor window;  // window background
    QColor text;
    QColor base;  // input fields
    QColor button;
    QColor accent;  // focus, selection
    QColor border;
};

// The carried skins in their numbering.
const std::vector<skin_palette>& carried_skins();

// The style sheet of skin `skin_number`; empty outside 1 to 33.
QString skin_style_sheet(int skin_number);

// The bytes of the carried skin set, as the skin file holds them.
QByteArray skin_set_bytes();

// The skin file in `program_directory`; an empty directory means the program's own (the one that
// holds peiz.ini, as settings_path), so tests and --settings-dir can point it elsewhere.
std::filesystem::path skin_file_path(const std::filesystem::path& program_directory = {});

// Writes the skin file when nothing of that name (file, directory or link) is there, complete or
// not at all. Failures are not reported: the skins still apply from the built-in copy.
void ensure_skin_dll(const std::filesystem::path& program_directory = {});

// ensure_skin_dll, then gives the whole application skin `skin_number`; a number outside 1 to 33
// leaves it without a skin.
void attach_skin(int skin_number, const std::filesystem::path& program_directory = {});

// The contrast ratio of two colours (1 to 21) as the accessibility guidelines measure it.
double contrast_ratio(const QColor& first, const QColor& second);

}  // namespace app
