#include "web/http_client_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A request whose body comes in the arrivals a test names: like the HTTP layer's, a read gives at
// most the bytes asked for and never more than what is left of the arrival at hand; 0 at the end.
// Every read and every call before a piece is written down in the order they happen.
struct scripted_request {
    std::vector<std::string> arrivals;
    std::vector<std::string>* log;
    std::size_t arrival = 0;
    std::size_t offset = 0;

    std::size_t read(char* buffer, std::size_t size) {
        log->push_back("read " + std::to_string(size));
        if (arrival == arrivals.size()) {
            return 0;
        }
        const std::string& at_hand = arrivals[arrival];
        const std::size_t count = std::min(size, at_hand.size() - offset);
        std::memcpy(buffer, at_hand.data() + offset, count);
        offset += count;
        if (offset == at_hand.size()) {
            ++arrival;
            offset = 0;
        }
        return count;
    }
};

// The events go on before every read, the last one (which finds the end) included, and never
// between the call before a read and the read itself; every read asks for one whole piece.
TEST(ReadBody, CallsItsHookBeforeEveryReadOfOnePiece) {
    struct body_case {
        const char* name;
        std::vector<std::string> arrivals;
        std::size_t piece;
        int reads;
    };
    const body_case cases[] = {
        {"no body", {}, 512, 1},
        {"less than a piece", {"abc"}, 512, 2},
        {"one arrival of several pieces", {std::string(1300, 'a')}, 512, 4},
        {"arrivals that split the pieces", {std::string(700, 'a'), std::string(300, 'b')}, 512, 4},
        {"whole pieces", {std::string(1024, 'c'), std::string(1024, 'd')}, 1024, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        scripted_request request{c.arrivals, &log};
        const std::string body =
            web::read_body(request, c.piece, [&log] { log.push_back("before piece"); });

        std::string whole;
        for (const auto& arrival : c.arrivals) {
            whole += arrival;
        }
        EXPECT_EQ(body, whole);
        std::vector<std::string> expected;
        for (int i = 0; i < c.reads; ++i) {
            expected.push_back("before piece");
            expected.push_back("read " + std::to_string(c.piece));
        }
        EXPECT_EQ(log, expected);
    }
}

}  // namespace
