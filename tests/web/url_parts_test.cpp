#include "web/url_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

struct url_case {
    const char* url;
    std::string host_http;
    int port;  // both families share the port routine
    std::string path_http;
    std::string host;
    std::string path;
};

TEST(UrlParts, CutHostPortAndPathInBothFamilies) {
    const url_case cases[] = {
        {"http://tieba.example.com/f?kw=x", "tieba.example.com", 80, "/f?kw=x", "tieba.example.com",
         "/f?kw=x"},
        {"http://h.example.com:8080/p/1", "h.example.com", 8080, "/p/1", "h.example.com", "/p/1"},
        {"http://h.example.com", "h.example.com", 80, "/", "h.example.com", "/"},
        {"h.example.com/r", "h.example.com", 80, "/r", "h.example.com", "/r"},
        {"h.example.com:81", "h.example.com", 81, "/", "h.example.com", "/"},
        {"/f?kw=x", "", 80, "/f?kw=x", "", "/f?kw=x"},
        {"", "", 80, "/", "", "/"},
        {"http://h.example.com:/r", "h.example.com", 0, "/r", "h.example.com", "/r"},
        {"http://h.example.com:8080abc/r", "h.example.com", 8080, "/r", "h.example.com", "/r"},
        {"http://h.example.com/go?u=http://o.example.com/&s=https://s.example.com/",
         "h.example.com", 80, "/go?u=http://o.example.com/&s=https://s.example.com/",
         "h.example.com", "/go?u=http://o.example.com/&s=https://s.example.com/"},
        {"https://h.example.com:8443/r", "https", 0, "//h.example.com:8443/r", "h.example.com",
         "/r"},
        {"https://h.example.com/r", "https", 0, "//h.example.com/r", "h.example.com", "/r"},
        {"HTTP://h.example.com/r", "h.example.com", 80, "/r", "http", "//h.example.com/r"},
        {"HTTPS://h.example.com/r", "https", 0, "//h.example.com/r", "https", "//h.example.com/r"},
        {"http://H.Example.COM/R", "h.example.com", 80, "/R", "h.example.com", "/R"},
    };
    // Each case runs all six routines, with the URL in the failure message.
    for (const auto& c : cases) {
        EXPECT_EQ(web::url_host_http(c.url), c.host_http) << c.url;
        EXPECT_EQ(web::url_port_http(c.url), c.port) << c.url;
        EXPECT_EQ(web::url_path_http(c.url), c.path_http) << c.url;
        EXPECT_EQ(web::url_host(c.url), c.host) << c.url;
        EXPECT_EQ(web::url_port(c.url), c.port) << c.url;
        EXPECT_EQ(web::url_path(c.url), c.path) << c.url;
    }
}

TEST(UrlParts, HostLowerCasesOnlyOneByteLetters) {
    // 癆 (B0 41) keeps its second byte "A"; the Latin letters around it are lower-cased.
    EXPECT_EQ(web::url_host("http://AB\xB0"
                            "AC.example/r"),
              "ab\xB0"
              "Ac.example");
    // The _http host routine lower-cases the same way.
    EXPECT_EQ(web::url_host_http("http://AB\xB0"
                                 "AC.example/r"),
              "ab\xB0"
              "Ac.example");
    // The path still starts at the first slash after the host.
    EXPECT_EQ(web::url_path("http://AB\xB0"
                            "AC.example/r"),
              "/r");
}

TEST(UrlParts, PortReadsTheLeadingNumber) {
    // The text after the colon is read as a leading decimal, then truncated toward zero and
    // clamped to int range. Blanks and a sign are allowed, and a fraction or exponent is applied,
    // so 8.5e1 gives 85 and 1e gives 1. Values past int saturate, so 99999999999 gives 2147483647.
    // Text that does not start a number gives 0.
    const std::pair<const char*, int> cases[] = {
        {"h:8080", 8080},
        {"h: 81", 81},
        {"h:+82", 82},
        {"h:-83", -83},
        {"h:84.9", 84},
        {"h:-84.9", -84},
        {"h:8.5e1", 85},
        {"h:1e", 1},
        {"h:x80", 0},
        {"h:.5e1", 5},
        {"h:0000000000000000000086", 86},
        {"h:99999999999", 2147483647},
        {"h:-99999999999", -2147483648},
        {"h:1e999999999999", 2147483647},
        {"h:0e999999999999", 0},
        {"h:7e-999999999999", 0},
        {"h:\xA3\xB8\xA3\xB7", 87},                  // full-width digits
        {"h:\xA1\xA1\xA3\xAB\xA3\xB8\xA3\xB8", 88},  // full-width blank and plus sign
        {"h:\xA3\xB8\xA3\xAE\xA3\xB9", 8},           // full-width point
    };
    for (const auto& [url, port] : cases) {
        EXPECT_EQ(web::url_port_http(url), port) << url;
        EXPECT_EQ(web::url_port(url), port) << url;
    }
}

}  // namespace
