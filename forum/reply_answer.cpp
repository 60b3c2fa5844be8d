#include "forum/reply_answer.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/code_pages.h"
#include "web/marker_search.h"

namespace forum {
namespace {

// Arrays and objects nested deeper than this are not written out as JSON: writing recurses once
// a level, and an answer may nest as deep as its length allows.
constexpr int deepest_written_value = 32;

// True when `value` holds arrays or objects no more than `limit` levels deep; measured without
// recursion, so that any depth is safe.
bool nests_at_most(const nlohmann::json& value, int limit) {
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        if (!item->is_structured()) {
            continue;
        }
        if (depth == limit) {
            return false;
        }
        for (const nlohmann::json& child : *item) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

// Finds the text of the top-level "no" as the answer writes it, when it is a number with a fraction
// or an exponent: the parsed value keeps no text. Of repeated keys the last counts, as in the
// parsed value.
class written_fraction_of_no : public nlohmann::json_sax<nlohmann::json> {
  public:
    std::string text;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t& written) override {
        if (depth_ == 1 && at_no_) {
            text = written;
        }
        return true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth_, true; }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            at_no_ = name == "no";
            if (at_no_) {
                text.clear();
            }
        }
        return true;
    }
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_, true; }
    bool end_array() override { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    int depth_ = 0;
    bool at_no_ = false;
};

std::string text_from_no_to_comma(std::string_view answer) {
    return web::text_between(answer, "no\":", ",");
}

}  // namespace

reply_outcome read_reply_answer(std::string_view answer) {
    const nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
    if (!json.is_object() || !json.contains("no")) {
        return {false, text_from_no_to_comma(answer)};
    }
    const nlohmann::json& no = json["no"];
    // The forum answers a whole number. A fraction or an exponent that only rounds to 0
    // (1e-999) is no success, and its number is written as the answer writes it.
    if (no.is_number_integer()) {
        return {no == 0, no.dump()};
    }
    if (no.is_number()) {
        written_fraction_of_no reader;
        nlohmann::json::sax_parse(answer, &reader);
        return {false, reader.text};
    }
    if (no.is_string()) {
        return {false, web::utf8_text_to_gbk(no.get<std::string>())};
    }
    // Every non-ASCII character of the JSON escaped.
    return {false, nests_at_most(no, deepest_written_value) ? no.dump(-1, ' ', true)
                                                            : text_from_no_to_comma(answer)};
}

}  // namespace forum
