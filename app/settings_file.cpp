#include "app/settings_file.h"

#include "platform/profile_file.h"
#include "web/code_pages.h"
#include "web/marker_search.h"

#include <system_error>

namespace app {

namespace {

// The GBK forms of the file's own texts, converted once.
struct file_texts {
    std::string section = web::utf8_text_to_gbk("记录");
    std::string bar_name = web::utf8_text_to_gbk("贴吧");
    std::string interval = web::utf8_text_to_gbk("时间");
    std::string floor = web::utf8_text_to_gbk("楼数");
    std::string contents = web::utf8_text_to_gbk("内容");
    std::string random_order = web::utf8_text_to_gbk("是否随机内容");
    std::string divider = web::utf8_text_to_gbk("分割线");
    std::string yes = web::utf8_text_to_gbk("真");
    std::string no = web::utf8_text_to_gbk("假");
    std::string brand_line = web::utf8_text_to_gbk("Dovrin抢楼");
};

const file_texts& texts() {
    static const file_texts converted;
    return converted;
}

constexpr char escape_mark = '\xFF';

bool is_escaped(std::string_view value) {
    return !value.empty() && value.front() == escape_mark;
}

void append_escape(std::string& out, unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// The control bytes (line breaks among them) never occur in the result, and every "%" in it
// starts an escape, so the escapes are undone byte by byte.
std::string escape_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || byte < 0x20) {
            append_escape(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A "%" without two hexadecimal digits after it stays as it is.
std::string unescape_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A value of one of the single-text keys, as it goes into the file.
std::string encode_value(std::string_view value) {
    if (platform::profile_value_reads_back(value) && !is_escaped(value)) {
        return std::string(value);
    }
    std::string out(1, escape_mark);
    out += escape_bytes(value);
    if (out.back() == ' ') {  // the blank would be taken for one around the value
        out.pop_back();
        append_escape(out, ' ');
    }
    return out;
}

std::string decode_value(std::string_view value) {
    return is_escaped(value) ? unescape_bytes(value.substr(1)) : std::string(value);
}

// One item in the escaped form of the list: no divider may be found inside it, and it must end
// on a character boundary, or the divider behind it would be missed. Escaping a divider's whole
// first character keeps the characters after it where they were.
std::string escape_item(std::string_view item) {
    const std::string& divider = texts().divider;
    std::string out = escape_bytes(item);
    std::size_t at = web::find_text(out, divider);
    while (at != std::string::npos) {
        std::string escape;
        append_escape(escape, static_cast<unsigned char>(out[at]));
        append_escape(escape, static_cast<unsigned char>(out[at + 1]));
        out.replace(at, 2, escape);
        at = web::find_text(out, divider, at + escape.size());
    }
    // The escaped item holds no control byte, so the one put behind it is found exactly when the
    // item ends on a character boundary.
    if (!out.empty() && web::find_text(out + '\x01', "\x01") == std::string::npos) {
        const auto last = static_cast<unsigned char>(out.back());
        out.pop_back();
        append_escape(out, last);
    }
    return out;
}

std::string join_items(const std::vector<std::string>& items, bool escaped) {
    std::string value;
    if (escaped) {
        value += escape_mark;
    }
    for (const std::string& item : items) {
        value += escaped ? escape_item(item) : item;
        value += texts().divider;
    }
    return value;
}

// Every divider ends an item, also an empty one; what follows the last divider is an item only
// when it is not empty. The search steps over double-byte characters.
std::vector<std::string> split_items(std::string_view value) {
    const std::string& divider = texts().divider;
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t at = web::find_text(value, divider); at != std::string::npos;
         at = web::find_text(value, divider, start)) {
        items.emplace_back(value.substr(start, at - start));
        start = at + divider.size();
    }
    if (start < value.size()) {
        items.emplace_back(value.substr(start));
    }
    return items;
}

std::string read_key(const std::filesystem::path& file, const std::string& key) {
    return platform::read_profile_string(file, texts().section, key);
}

}  // namespace

// The plain form whenever it reads back as the same list.
std::string encode_content_list(const std::vector<std::string>& items) {
    std::string plain = join_items(items, false);
    if (platform::profile_value_reads_back(plain) && !is_escaped(plain) &&
        split_items(plain) == items) {
        return plain;
    }
    return join_items(items, true);
}

std::vector<std::string> decode_content_list(std::string_view value) {
    if (!is_escaped(value)) {
        return split_items(value);
    }
    std::vector<std::string> items = split_items(value.substr(1));
    for (std::string& item : items) {
        item = unescape_bytes(item);
    }
    return items;
}

std::filesystem::path settings_path(const std::filesystem::path& settings_directory) {
    if (!settings_directory.empty()) {
        return settings_directory / "peiz.ini";
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : program.parent_path()) / "peiz.ini";
}

saved_settings read_saved_settings(const std::filesystem::path& file) {
    const file_texts& t = texts();
    saved_settings values;
    values.bar_name = decode_value(read_key(file, t.bar_name));
    values.interval = decode_value(read_key(file, t.interval));
    values.floor = decode_value(read_key(file, t.floor));
    values.contents = decode_content_list(read_key(file, t.contents));
    values.random_order = decode_value(read_key(file, t.random_order)) == t.yes;
    return values;
}

bool write_saved_settings(const std::filesystem::path& file, const saved_settings& values) {
    const file_texts& t = texts();
    return platform::write_profile_strings(file, t.section,
                                           {{t.bar_name, encode_value(values.bar_name)},
                                            {t.interval, encode_value(values.interval)},
                                            {t.floor, encode_value(values.floor)},
                                            {t.contents, encode_content_list(values.contents)},
                                            {t.random_order, values.random_order ? t.yes : t.no}});
}

site_settings read_site_settings(const std::filesystem::path& file) {
    const auto read = [&file](const char* key, std::string_view fallback) {
        return platform::read_profile_string(file, "site", key, fallback);
    };
    site_settings site;
    site.forum_host = read("forum_host", "tieba.baidu.com");
    site.account_host = read("account_host", "passport.baidu.com");
    site.image_host = read("image_host", "imgsrc.baidu.com");
    site.version_page = read("version_url", "");
    site.home_page = read("home_url", "");
    site.error_code_page = read("error_code_url", "");
    site.site_caption = read("site_caption", "Velkora");
    site.brand_line = read("brand_line", texts().brand_line);
    site.contact_line = read("contact_line", "");
    site.sign_list_key = read("sign_list_t", "qm438kt");
    site.login_scheme = read("login_scheme", "https");
    return site;
}

}  // namespace app
