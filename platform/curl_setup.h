#pragma once
// libcurl's one-time set-up, which every use of libcurl in the process goes through first.

namespace platform {

// Sets libcurl up once per process. OpenSSL is told first not to free its state at exit: the
// transfer thread and abandoned workers may still be inside a TLS handshake while the program
// ends, and freeing the state under them crashes the exit.
void prepare_curl();

}  // namespace platform
