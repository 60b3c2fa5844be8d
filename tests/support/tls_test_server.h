#pragma once
// A TLS server on an ephemeral port of 127.0.0.1 with a self-signed certificate made at start:
// every connection goes through a whole handshake (a client that verifies certificates breaks it
// off at the certificate), and a request that gets through is answered with a short page.
// OpenSSL and std::thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace velkora_test {

class tls_test_server {
  public:
    tls_test_server();  // throws std::runtime_error when it cannot listen
    ~tls_test_server();
    tls_test_server(const tls_test_server&) = delete;
    tls_test_server& operator=(const tls_test_server&) = delete;

    std::uint16_t port() const;
    int handshakes_begun() const;  // connections whose handshake the server has started

  private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace velkora_test
