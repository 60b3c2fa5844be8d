// The marker search over a bar page of the size the watcher reads on every pass, and the UTF-8
// percent-encoding of a long reply text.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>

#include "web/marker_search.h"
#include "web/percent_encoding.h"

namespace {

constexpr std::size_t page_size = 1 << 20;
const std::string reply_word = "\xB8\xF6\xBB\xD8\xB8\xB4";  // 个回复
const std::string absent_marker = "\"9997" + reply_word;
const std::string present_marker = "\"40" + reply_word;

// Random GB2312 characters, as thread titles and abstracts bring them.
std::string chinese(std::mt19937& random, int characters) {
    std::uniform_int_distribution<int> lead(0xB0, 0xD7);
    std::uniform_int_distribution<int> trail(0xA1, 0xFE);
    std::string text;
    for (int i = 0; i < characters; ++i) {
        text += static_cast<char>(lead(random));
        text += static_cast<char>(trail(random));
    }
    return text;
}

// A bar page of thread list items, mixed markup and Chinese text, whose reply counts never read
// "40" or "9997"; with `plant`, one item near the end has 40 replies.
std::string bar_page(bool plant) {
    std::mt19937 random(20130329);
    std::uniform_int_distribution<int> count(100, 999);
    std::uniform_int_distribution<int> length(4, 40);
    std::string page = "<html><head><title>bar</title></head><body><ul id=\"thread_list\">";
    for (int id = 100000; page.size() < page_size; ++id) {
        const std::string replies = std::to_string(count(random));
        page += "<li class=\" j_thread_list clearfix\" data-field='{\"id\":" + std::to_string(id) +
                ",\"reply_num\":" + replies + "}'><span class=\"threadlist_rep_num\" title=\"" +
                replies + reply_word + "\">" + replies + "</span><a href=\"/p/" +
                std::to_string(id) + "\" title=\"" + chinese(random, length(random)) +
                "\" target=\"_blank\" class=\"j_th_tit\">" + chinese(random, length(random)) +
                "</a><div class=\"threadlist_abs\">" + chinese(random, length(random) * 2) +
                "</div></li>\n";
    }
    page.resize(page_size - 2048);
    if (plant) {
        page += "<li><span title=" + present_marker + "\"></span><a href=\"/p/777\" target>";
    }
    page.resize(page_size, ' ');
    return page;
}

void text_between_marker_absent(benchmark::State& state) {
    const std::string page = bar_page(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::text_between(page, absent_marker, "target"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(text_between_marker_absent);

void text_between_marker_near_end(benchmark::State& state) {
    const std::string page = bar_page(true);
    if (web::text_between(page, present_marker, "target").empty()) {
        state.SkipWithError("the planted marker was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::text_between(page, present_marker, "target"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(text_between_marker_near_end);

void url_encode_utf8_reply(benchmark::State& state) {
    std::mt19937 random(7);
    std::string reply;
    while (reply.size() < 4096) {
        reply += chinese(random, 12) + "<BR>ok 123, ";
    }
    reply.resize(4096);
    for (auto _ : state) {
        benchmark::DoNotOptimize(web::url_encode_utf8(reply));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(url_encode_utf8_reply);

}  // namespace
