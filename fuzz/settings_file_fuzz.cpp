// The settings file with any bytes in it. Even first byte: the rest is the file; what the program
// reads from it, saved into it and read again, comes back the same, and the [site] section stays
// as it was. Odd first byte: the rest, cut at zero bytes, is a file followed by the values to save
// (bar, interval, floor, then the reply items); they read back the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_file.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_files.h"

namespace {

bool same(const app::saved_settings& a, const app::saved_settings& b) {
    return a.bar_name == b.bar_name && a.interval == b.interval && a.floor == b.floor &&
           a.contents == b.contents && a.random_order == b.random_order;
}

bool same(const app::site_settings& a, const app::site_settings& b) {
    return a.forum_host == b.forum_host && a.account_host == b.account_host &&
           a.image_host == b.image_host && a.version_page == b.version_page &&
           a.home_page == b.home_page && a.error_code_page == b.error_code_page &&
           a.site_caption == b.site_caption && a.brand_line == b.brand_line &&
           a.contact_line == b.contact_line && a.sign_list_key == b.sign_list_key &&
           a.login_scheme == b.login_scheme;
}

std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t zero = text.find('\0'); zero != std::string_view::npos;
         zero = text.find('\0')) {
        out.emplace_back(text.substr(0, zero));
        text.remove_prefix(zero + 1);
    }
    out.emplace_back(text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::filesystem::path file = velkora_fuzz::run_directory() / "peiz.ini";

    app::saved_settings values;
    if (data[0] % 2 == 0) {
        velkora_test::write_whole_file(file, input);
        values = app::read_saved_settings(file);
    } else {
        std::vector<std::string> given = pieces(input);
        given.resize(std::max<std::size_t>(given.size(), 4));
        velkora_test::write_whole_file(file, given[0]);
        values.bar_name = given[1];
        values.interval = given[2];
        values.floor = given[3];
        values.contents.assign(given.begin() + 4, given.end());
        values.random_order = data[0] & 2;
    }
    const app::site_settings site = app::read_site_settings(file);

    velkora_fuzz::check(app::write_saved_settings(file, values));
    velkora_fuzz::check(same(app::read_saved_settings(file), values));
    velkora_fuzz::check(same(app::read_site_settings(file), site));
    return 0;
}
