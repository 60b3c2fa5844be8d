/*
 * Runs a helper program 40 times, each run as a child process that returns from main while 1 to 4
 * threads have https requests under way to a local TLS server. The test checks that every run
 * exits normally with status 0. The helper's path comes from the EXIT_AMID_REQUESTS macro, and its
 * arguments are the port, the thread count and a delay in milliseconds.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/private_data_home.h"
#include "tests/support/tls_test_server.h"

// Passed to posix_spawn, so each child gets this process's environment.
extern char** environ;

namespace {

const auto& data_home = velkora_test::use_private_data_home();

// The status of a run of the helper that returns from main amid https requests.
int run_exiting_program(std::uint16_t port, int threads, int delay_ms) {
    std::vector<std::string> arguments = {EXIT_AMID_REQUESTS, std::to_string(port),
                                          std::to_string(threads), std::to_string(delay_ms)};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        // -1 stands in for a status when the child could not be started, and the caller counts it
        // as a failed run.
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A program that ends while its transfers are in a TLS handshake ends normally, every time.
TEST(ExitAmidTransfers, TheProcessEndsNormallyWhateverItsTransfersAreDoing) {
    velkora_test::tls_test_server server;
    // A fixed seed gives the same thread counts and delays on every run of the test.
    std::mt19937 random(20261216);
    constexpr int runs = 40;
    int clean = 0;
    for (int run = 0; run < runs; ++run) {
        const int threads = std::uniform_int_distribution(1, 4)(random);
        const int delay = std::uniform_int_distribution(50, 450)(random);
        const int status = run_exiting_program(server.port(), threads, delay);
        const bool normal = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        clean += normal ? 1 : 0;
        EXPECT_TRUE(normal) << "run " << run << " (" << threads << " threads, " << delay << " ms): "
                            << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "status " + std::to_string(status));
    }
    EXPECT_EQ(clean, runs);
    // More handshakes begun than runs shows that the runs did reach the TLS handshakes they were
    // meant to end amid.
    EXPECT_GT(server.handshakes_begun(), runs);
}

}  // namespace
