#pragma once
// The status log: coloured, time-stamped lines appended to a read-only rich text unit, emptied
// when it reaches its line limit, always scrolled to its end.

#include <QDateTime>

#include <cstdint>
#include <string>
#include <string_view>

class QTextEdit;

namespace app {

// Colours are 0x00BBGGRR; this value stands for the unit's automatic colour.
inline constexpr std::uint32_t automatic_colour = 0xFF000000;

class status_log {
  public:
    static constexpr int line_limit = 2000;

    // Gives the unit (read-only, no frame, as the layout makes it) its black background.
    explicit status_log(QTextEdit* unit);

    // Appends `text` (GBK) after the time-stamp prefix, in 宋体 at `size` points in `colour`. No
    // line end is added: a text without one lets the next entry continue on its line. A text of
    // more than 500 characters shows its first and last 250 around the mark "……".
    void log_message(std::uint32_t colour, std::string_view text, bool time_stamp = true,
                     int size = 9);

    // Lines as displayed: wrapped lines count each, the empty line after a final line end too.
    int line_count() const;

  private:
    QTextEdit* unit_;
};

// `date_time` as text by a picture of y, M, d, H, m and s elements; an empty picture means
// "yyyy/MM/dd HH:mm:ss". The result is GBK (digits and the picture's separators).
std::string format_date_time(const QDateTime& date_time = QDateTime::currentDateTime(),
                             std::string_view picture = {});

// Makes the face 宋体 resolve to an installed face with the same glyphs where it is missing.
void install_font_fallbacks();

}  // namespace app
