#include "platform/code_page_converter.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <vector>

namespace platform {
namespace {

// ICU's tables named after Windows match the Windows converter byte for byte.
const char* icu_name(int code_page) {
    switch (code_page) {
        case 0:
        case 936:
            return "windows-936-2000";
        case 950:
            return "windows-950-2000";
        case 65001:
            return "UTF-8";
        default:
            return nullptr;
    }
}

// Runs one ICU streaming conversion to its end, growing the output until everything fits. When
// `offsets` is given it receives, for each output unit, the index of the input unit it came from.
template <typename Out, typename In, typename Step>
Out convert_all(UConverter* converter, In input, std::size_t first_capacity, Step step,
                std::vector<std::size_t>* offsets = nullptr) {
    Out out(first_capacity + 16, typename Out::value_type{});
    std::vector<int32_t> call_offsets(offsets != nullptr ? out.size() : 0);
    auto source = input.data();
    const auto source_end = input.data() + input.size();
    std::size_t written = 0;
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        auto target = out.data() + written;
        const auto call_source = source;
        step(converter, &target, out.data() + out.size(), &source, source_end,
             offsets != nullptr ? call_offsets.data() : nullptr, true, &error);
        const auto call_written = static_cast<std::size_t>(target - out.data()) - written;
        if (offsets != nullptr) {
            // ICU counts the offsets of each call from that call's first input unit, and gives -1
            // where it cannot tell; such a unit is taken to begin where the one before it did.
            const auto base = static_cast<std::size_t>(call_source - input.data());
            for (std::size_t i = 0; i < call_written; ++i) {
                offsets->push_back(call_offsets[i] >= 0
                                       ? base + static_cast<std::size_t>(call_offsets[i])
                                   : offsets->empty() ? 0
                                                      : offsets->back());
            }
        }
        written += call_written;
        if (error != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
        out.resize(out.size() * 2);
        // ICU writes one offset for each unit that fits the output, so the two grow together.
        call_offsets.resize(offsets != nullptr ? out.size() : 0);
    }
    out.resize(written);
    return out;
}

// The most combining marks in a row that take part in one composition, as in Unicode's
// stream-safe text format: the normaliser sorts a run of marks in time that grows with the square
// of its length, so a longer run would make a conversion quadratic.
constexpr int max_composed_marks = 30;

}  // namespace

void code_page_converter::closer::operator()(UConverter* converter) const {
    ucnv_close(converter);
}

code_page_converter::code_page_converter(int code_page) {
    const char* name = icu_name(code_page);
    if (name == nullptr) {
        return;
    }
    UErrorCode error = U_ZERO_ERROR;
    converter_.reset(ucnv_open(name, &error));
    if (U_FAILURE(error)) {
        converter_.reset();
        return;
    }
    // Windows writes a best-fit character where it has one; ICU keeps those as fallbacks.
    ucnv_setFallback(converter_.get(), true);
}

std::u16string code_page_converter::to_utf16(std::string_view bytes,
                                             std::vector<std::size_t>* offsets) {
    if (offsets != nullptr) {
        offsets->clear();
    }
    if (!converter_ || bytes.empty()) {
        return {};
    }
    ucnv_resetToUnicode(converter_.get());
    return convert_all<std::u16string>(converter_.get(), bytes, bytes.size(), ucnv_toUnicode,
                                       offsets);
}

std::string code_page_converter::from_utf16(std::u16string_view units) {
    if (!converter_ || units.empty()) {
        return {};
    }
    ucnv_resetFromUnicode(converter_.get());
    return convert_all<std::string>(converter_.get(), units, units.size() * 2, ucnv_fromUnicode);
}

std::u16string compose_marks(std::u16string_view units) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    if (U_FAILURE(error)) {
        return std::u16string(units);
    }
    const auto length = static_cast<int32_t>(units.size());
    std::u16string out;
    out.reserve(units.size());
    int32_t start = 0;
    while (start < length) {
        // A segment is one character and the combining marks behind it; only a segment with
        // marks is normalised, so lone characters (compatibility ideographs among them) stay.
        // Marks past the first max_composed_marks stay as they stand.
        int32_t end = start;
        UChar32 c;
        U16_NEXT(units.data(), end, length, c);
        int32_t segment_end = end;
        int marks = 0;
        while (end < length) {
            int32_t next = end;
            U16_NEXT(units.data(), next, length, c);
            if (u_getCombiningClass(c) == 0) {
                break;
            }
            end = next;
            if (++marks <= max_composed_marks) {
                segment_end = end;
            }
        }
        const std::u16string_view segment = units.substr(start, segment_end - start);
        if (marks == 0) {
            out.append(segment);
        } else {
            icu::UnicodeString composed = nfc->normalize(
                icu::UnicodeString(false, segment.data(), static_cast<int32_t>(segment.size())),
                error);
            if (U_FAILURE(error)) {
                return std::u16string(units);
            }
            out.append(composed.getBuffer(), composed.length());
            out.append(units.substr(segment_end, end - segment_end));
        }
        start = end;
    }
    return out;
}

struct simplified_chinese_mapper::state {
    std::unique_ptr<icu::Transliterator> transliterator;
};

simplified_chinese_mapper::simplified_chinese_mapper() : state_(std::make_unique<state>()) {
    UErrorCode error = U_ZERO_ERROR;
    state_->transliterator.reset(
        icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, error));
    if (U_FAILURE(error)) {
        state_->transliterator.reset();
    }
}

simplified_chinese_mapper::~simplified_chinese_mapper() = default;

char32_t simplified_chinese_mapper::map(char32_t character) {
    if (!state_->transliterator) {
        return character;
    }
    icu::UnicodeString text(static_cast<UChar32>(character));
    state_->transliterator->transliterate(text);
    if (text.countChar32() != 1) {
        return character;
    }
    return static_cast<char32_t>(text.char32At(0));
}

}  // namespace platform
