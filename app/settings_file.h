#pragma once
// The settings file peiz.ini: the section 记录 that keeps the watcher's settings and the reply list
// from one run to the next, and the section [site] with the addresses and texts that name the
// forum service and the maker. All texts are GBK. No Qt here: the windows hand the values over.
//
// A value is stored as it stands when it reads back unchanged. Otherwise (a line break, blanks
// at either end, or a reply item that holds the divider "分割线") it is stored in the escaped form:
// the byte 0xFF, which no GBK text holds, then the value with "%", every control byte and the
// first character of a divider inside an item written as "%" and two upper-case hexadecimal
// digits per byte. In the reply list the items stay separated by dividers, so a reader of the
// plain form still counts them right.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The values of section 记录, as the main window hands them over and gets them back.
struct saved_settings {
    std::string bar_name;               // 贴吧: text of 编辑框_要抢的贴吧
    std::string interval;               // 时间: text of 编辑框_间隔时间
    std::string floor;                  // 楼数: text of 编辑框_楼层
    std::vector<std::string> contents;  // 内容: the items of 列表框_内容框 from the top
    bool random_order = false;  // 是否随机内容: 单选框_随机发布内容 is ticked
};

// peiz.ini in `settings_directory`, or beside the running program when that is empty.
std::filesystem::path settings_path(const std::filesystem::path& settings_directory = {});

// Missing file, section or keys give empty texts, an empty list and in-order picking.
saved_settings read_saved_settings(const std::filesystem::path& file);

// Writes the five keys of 记录 in their order, in one atomic replace of the file; every other
// section and line of the file stays. False when the file could not be written.
bool write_saved_settings(const std::filesystem::path& file, const saved_settings& values);

// The value of 内容 for a list, and the list a value of 内容 stands for.
std::string encode_content_list(const std::vector<std::string>& items);
std::vector<std::string> decode_content_list(std::string_view value);

// Section [site]: read at start; a missing key takes its default. Never written by the program.
struct site_settings {
    std::string forum_host;       // forum_host: tieba.baidu.com
    std::string account_host;     // account_host: passport.baidu.com
    std::string image_host;       // image_host: imgsrc.baidu.com (the editor's example picture)
    std::string version_page;     // version_url: the maker's version page ("": none)
    std::string home_page;        // home_url: the maker's home page ("": opens nothing)
    std::string error_code_page;  // error_code_url: the maker's error-code page ("": opens nothing)
    std::string site_caption;     // site_caption: the caption of the hyperlink to the home page
    std::string brand_line;       // brand_line: the banner's first line, without its line end
    std::string contact_line;     // contact_line: the banner's second line, without its line end
    std::string sign_list_key;    // sign_list_t: the query key t of the signature list: qm438kt
    std::string login_scheme;     // login_scheme: https
};

site_settings read_site_settings(const std::filesystem::path& file);

}  // namespace app
