// Serves the local forum service by hand, so that the tool can be tried without an account:
//   velkora-fake-forum [--port N]
// Point the forum host and the account host settings at the printed address.

#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/support/fake_forum.h"

int main(int argc, char** argv) {
    long port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "velkora-fake-forum: bad port %s\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: velkora-fake-forum [--port N]\n");
            return 2;
        }
    }

    // The signals are taken by sigwait below, not by handlers.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        velkora_test::fake_forum forum(velkora_test::listen_port{static_cast<std::uint16_t>(port)});
        forum.load_sample();
        std::printf("Local forum at http://%s/\n", forum.host().c_str());
        std::printf("  forum host and account host: %s\n", forum.host().c_str());
        std::printf("  bar: 编程 (threads with 18, 28, 8, 0 and 8 replies)\n");
        std::printf("  sign in: %s (any user name)\n", forum.login_start_url().c_str());
        std::printf("Ctrl+C ends it.\n");
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop_signals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velkora-fake-forum: %s\n", e.what());
        return 1;
    }
    return 0;
}
