/*
 * Runs a TLS server on a loopback port for tests. The constructor builds an OpenSSL context with a
 * fresh self-signed certificate, binds to port 0 so the kernel picks the port, and starts an
 * acceptor thread. The acceptor hands each connection to a detached thread that handshakes,
 * answers one read with a fixed page and counts itself out of live. The destructor's order
 * matters: stop and join the acceptor so live can no longer rise, close the listener, wait for
 * live to reach zero, and only then free the context that serving threads use.
 */
#include "tests/support/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velkora_test {

// Shared by the owner, the acceptor and every serving thread; live and all_ended are guarded by
// mutex, while stopping and begun are atomics read without it.
struct tls_test_server::state {
    SSL_CTX* context = nullptr;
    int listen_fd = -1;
    std::uint16_t port = 0;
    std::atomic<bool> stopping = false;
    std::atomic<int> begun = 0;
    std::thread acceptor;
    std::mutex mutex;
    std::condition_variable all_ended;
    int live = 0;  // connections being served, each on a thread of its own

    void serve(int fd) {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // Counted before the handshake, so a client that breaks off at the certificate still shows
        // in handshakes_begun.
        ++begun;
        if (SSL_accept(ssl) == 1) {
            char request[4096];
            // One read of at most 4096 bytes stands for the request; its content is not examined.
            if (SSL_read(ssl, request, sizeof request) > 0) {
                constexpr char page[] =
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                // sizeof page - 1 leaves out the string's terminating zero.
                SSL_write(ssl, page, sizeof page - 1);
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
        // The notify is made under the lock, so the destructor cannot see live reach zero and move
        // on to free the state before the notify is done.
        std::lock_guard lock(mutex);
        --live;
        all_ended.notify_all();
    }

    void accept_loop() {
        while (!stopping) {
            pollfd waiting{listen_fd, POLLIN, 0};
            // The 50 ms timeout lets the loop notice stopping within about that time; a timeout or
            // a poll error simply loops.
            if (::poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            timeval limit{2, 0};  // a client gone mid-handshake ends its connection soon
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            // live is raised under the lock before the thread starts, so a destructor waiting for
            // zero counts this connection even if serve has not run yet.
            std::lock_guard lock(mutex);
            ++live;
            std::thread([this, fd] { serve(fd); }).detach();
        }
    }
};

namespace {

// A P-256 key and a certificate for "localhost" that signs itself, valid for a day.
void use_self_signed_certificate(SSL_CTX* context) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    // The certificate is valid from now until 24 * 3600 = 86400 seconds later.
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // With issuer equal to subject, and signed with its own key, the certificate signs itself.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    if (!key || SSL_CTX_use_certificate(context, certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context, key) != 1) {
        throw std::runtime_error("tls_test_server: no certificate");
    }
    // The context holds its own references to the certificate and key, so the local ones are
    // released here.
    X509_free(certificate);
    EVP_PKEY_free(key);
}

}  // namespace

tls_test_server::tls_test_server() : state_(std::make_unique<state>()) {
    // A client gone mid-handshake must not end the test program when the server writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    auto& s = *state_;
    s.context = SSL_CTX_new(TLS_server_method());
    if (!s.context) {
        throw std::runtime_error("tls_test_server: no TLS context");
    }
    use_self_signed_certificate(s.context);
    s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only, with the port left at 0 so bind takes an ephemeral one, which getsockname
    // then reads back into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s.listen_fd < 0 ||
        ::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.listen_fd, 128) != 0 ||
        ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("tls_test_server: cannot listen");
    }
    s.port = ntohs(address.sin_port);
    // The state lives on the heap and the destructor joins this thread before the state goes away,
    // so capturing s by reference holds for the thread's whole life.
    s.acceptor = std::thread([&s] { s.accept_loop(); });
}

tls_test_server::~tls_test_server() {
    auto& s = *state_;
    s.stopping = true;
    s.acceptor.join();
    ::close(s.listen_fd);
    std::unique_lock lock(s.mutex);
    s.all_ended.wait(lock, [&s] { return s.live == 0; });
    SSL_CTX_free(s.context);
}

std::uint16_t tls_test_server::port() const {
    return state_->port;
}

int tls_test_server::handshakes_begun() const {
    return state_->begun;
}

}  // namespace velkora_test
