// Closing the main window while a pass waits in a slow name look-up and the disk is slow to write
// the settings. This program's own fsync takes its time while the test says the disk is slow.
// Before any Qt header: Qt's macro `until_stopped` would hide a name of the service's header.
#include "tests/support/fake_forum.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "forum_fixture.h"
#include "tests/app/event_loop_wait.h"
#include "tests/support/private_data_home.h"
#include "tests/support/slow_lookup.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;

const std::string slow_name = "slow-lookup.velkora.invalid";
constexpr auto lookup_time = 1000ms;
constexpr auto fsync_time = 1250ms;  // the save syncs twice: a save as slow as 2.5 s

std::atomic<bool> slow_disk = false;

}  // namespace

extern "C" int fsync(int fd) {
    using real_type = int (*)(int);
    static const auto real = reinterpret_cast<real_type>(dlsym(RTLD_NEXT, "fsync"));
    if (slow_disk) {
        std::this_thread::sleep_for(fsync_time);
    }
    return real(fd);
}

namespace {

const auto& data_home = velkora_test::use_private_data_home();

using Closing = velkora_test::forum_fixture;

// The stop comes before the save, and the transfer itself sends nothing once the stop has come:
// the look-up ends while the close is still writing, and still nothing of the pass goes out.
TEST_F(Closing, NothingOfAPassGoesOutOnceTheCloseHasBegunThoughTheSaveIsSlow) {
    velkora_test::make_lookup_slow(slow_name, lookup_time);
    auto& main = open_window(slow_name + ":" + std::to_string(forum.server().port()));
    bool closed = false;
    QElapsedTimer since_close;
    qint64 close_took = 0;
    QTimer watch;
    watch.callOnTimeout([&] {
        if (!closed && velkora_test::lookups_begun(slow_name) > 0) {
            closed = true;
            slow_disk = true;
            since_close.start();
            main.close();
            close_took = since_close.elapsed();
            slow_disk = false;
        }
    });
    watch.start(5);
    QTest::mouseClick(main.units().手动发布, Qt::LeftButton);  // returns when the pass ends
    const qint64 pass_ended_after = since_close.elapsed();
    velkora_test::run_events_for(2000);  // past the look-up's end and a request's round trip
    watch.stop();

    ASSERT_TRUE(closed);
    EXPECT_GE(close_took, 2000) << "the save was slow, longer than the look-up";
    EXPECT_LT(pass_ended_after - close_took, 1000) << "the pass gave up once the close returned";
    EXPECT_EQ(forum.server().request_count(), 0u) << forum.server().last_request().target;
    EXPECT_NE(velkora_test::read_whole_file(settings_file()).find(web::utf8_text_to_gbk("编程")),
              std::string::npos)
        << "the settings were saved";
}

}  // namespace
