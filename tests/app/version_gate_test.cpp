#include "tests/support/http_test_server.h"

#include "app/version_gate.h"

#include <QString>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/message_boxes.h"
#include "app/shell.h"
#include "web/code_pages.h"

namespace {

std::string gbk(std::string_view utf8) {
    return web::utf8_text_to_gbk(utf8);
}

const std::string version_path = "/xiazai/gengxing.htm";

class VersionGate : public velkora_test::http_test_server_fixture {
  protected:
    void SetUp() override {
        site_.version_page = server.url(version_path);
        site_.home_page = "http://maker.example/";
        effects_.tell_user = [this] { effects_seen_.push_back("message"); };
        effects_.open_home_page = [this](std::string_view address) {
            effects_seen_.push_back("open " + std::string(address));
        };
        effects_.exit_program = [this](int code) {
            effects_seen_.push_back("exit " + std::to_string(code));
        };
    }
    void TearDown() override {
        app::set_browser_opener(nullptr);
        app::message_boxes::takeRequests();
    }

    void serve(const std::string& page) {
        server.set_response(version_path, velkora_test::response::text(200, page));
    }

    app::site_settings site_;
    app::version_gate_effects effects_;
    std::vector<std::string> effects_seen_;
};

const std::vector<std::string> refusal = {"message", "open http://maker.example/", "exit 0"};

struct page_case {
    const char* what;
    std::string page;  // UTF-8, served as GBK
    bool passes;
};

TEST_F(VersionGate, OnlyTheVersionOneOneByteForByteBetweenTheMarkersPasses) {
    const page_case cases[] = {
        {"the version", "<p>Velkora单独版1.1最新</p>", true},
        {"marker in other letter case", "<p>VELKORA单独版1.1最新</p>", true},
        {"first product marker counts", "Velkora单独版1.1最新 Velkora单独版1.2最新", true},
        {"1.10", "Velkora单独版1.10最新", false},
        {"1.2", "Velkora单独版1.2最新", false},
        {"blank before", "Velkora单独版 1.1最新", false},
        {"blank after", "Velkora单独版1.1 最新", false},
        {"later product marker ignored", "Velkora单独版1.2最新 Velkora单独版1.1最新", false},
        {"最新 only before the product marker", "最新 Velkora单独版1.1", false},
        {"no product marker", "1.1最新", false},
        {"empty page", "", false},
    };
    for (const page_case& c : cases) {
        SCOPED_TRACE(c.what);
        effects_seen_.clear();
        server.clear_requests();
        serve(gbk(c.page));
        EXPECT_EQ(app::version_page_allows_start(gbk(c.page)), c.passes);
        EXPECT_EQ(app::check_for_update(site_, effects_), c.passes);
        EXPECT_EQ(effects_seen_, c.passes ? std::vector<std::string>{} : refusal);
        ASSERT_EQ(server.request_count(), 1u);
        EXPECT_EQ(server.last_request().method, "GET");
        EXPECT_EQ(server.last_request().path(), version_path);
    }
}

TEST_F(VersionGate, AnUnreachablePageRefuses) {
    {
        velkora_test::http_test_server gone;
        site_.version_page = gone.url(version_path);
    }
    EXPECT_FALSE(app::check_for_update(site_, effects_));
    EXPECT_EQ(effects_seen_, refusal);
}

TEST_F(VersionGate, WithoutAVersionPageAddressTheGatePassesUntouched) {
    site_.version_page.clear();
    serve(gbk("Velkora单独版1.2最新"));
    EXPECT_TRUE(app::check_for_update(site_, effects_));
    EXPECT_TRUE(effects_seen_.empty());
    EXPECT_EQ(server.request_count(), 0u);
}

// The program's own services: the box comes first and has been answered before the home page
// opens; the exit comes last.
TEST_F(VersionGate, ARefusalShowsTheBoxThenOpensTheHomePageThenExitsWithZero) {
    serve(gbk("Velkora单独版1.2最新"));
    app::message_boxes::setNextAnswer(app::box::id_ok);
    app::set_browser_opener([this](const QString& address) {
        const std::vector<app::message_boxes::request> boxes = app::message_boxes::takeRequests();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, QStringLiteral("有新版本请更新"));
        EXPECT_EQ(boxes[0].title, QStringLiteral("信息："));
        EXPECT_EQ(boxes[0].style, app::box::ok);
        effects_seen_.push_back("open " + address.toStdString());
    });
    app::version_gate_effects effects = app::default_version_gate_effects();
    effects.exit_program = effects_.exit_program;
    EXPECT_FALSE(app::check_for_update(site_, effects));
    EXPECT_EQ(effects_seen_, (std::vector<std::string>{"open http://maker.example/", "exit 0"}));
}

TEST_F(VersionGate, ARefusalEndsTheProcessWithExitCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    serve(gbk("Velkora单独版1.2最新"));
    EXPECT_EXIT(
        {
            app::message_boxes::setNextAnswer(app::box::id_ok);
            app::set_browser_opener([](const QString&) {});
            app::check_for_update(site_);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
