// The fields of a thread page, read from any page.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forum/forum_thread_client.h"
#include "fuzz/fuzz_support.h"
#include "web/marker_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    // Each field is a piece of the page.
    for (const std::string_view name : {"kw", "floor_num", "fid", "rich_text", "tid"}) {
        velkora_fuzz::check(page.find(forum::page_js_field(page, name)) != std::string_view::npos);
    }
    velkora_fuzz::check(page.find(web::text_between(page, "<title>", "_")) !=
                        std::string_view::npos);
    return 0;
}
