#pragma once
// The reply endpoint's answer: whether the reply went in, and the forum's error number when not.
// Texts are GBK.

#include <string>
#include <string_view>

namespace forum {

struct reply_outcome {
    bool success = false;
    std::string error_number;  // "" when the answer gives none
};

// Success exactly when the answer's top-level key "no" holds the whole number 0, written without
// a fraction or an exponent (1e-999 only rounds to 0). Otherwise that key's value is the error
// number: a number or a text as it reads (a fraction or an exponent as the answer writes it), an
// array or an object as JSON. An answer that is no JSON object with that key, or whose "no" nests
// more than 32 levels deep, is a failure whose error number is the answer's own text from no": to
// the next comma.
reply_outcome read_reply_answer(std::string_view answer);

}  // namespace forum
