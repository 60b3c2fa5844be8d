#include "platform/curl_setup.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <mutex>

namespace platform {

void prepare_curl() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Only the first initialisation of OpenSSL decides whether it cleans up at exit.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

}  // namespace platform
