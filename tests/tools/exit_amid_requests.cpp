// Makes https requests to 127.0.0.1:PORT from THREADS threads, one after another, and returns
// from main after DELAY milliseconds while they are under way, most of them in a handshake.
//   exit-amid-requests PORT THREADS DELAY
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/http_request.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int threads = std::atoi(argv[2]);
    const int delay = std::atoi(argv[3]);
    for (int i = 0; i < threads; ++i) {
        std::thread([port] {
            for (;;) {
                platform::http_request_options options;
                options.host = "127.0.0.1";
                options.port = port;
                options.secure = true;
                auto request = platform::http_request::open(options);
                request->send("", "");
                char piece[512];
                while (request->read(piece, sizeof piece) != 0) {
                }
            }
        }).detach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 0;
}
