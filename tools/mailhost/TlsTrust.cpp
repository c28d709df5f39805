/*
 * Decides whether a server certificate is trusted and records what was seen. ApplyTo or
 * CheckChainsOf installs VerifyChain on an OpenSSL context in place of the default chain check.
 * VerifyChain stores the leaf's SHA-256 fingerprint before any test, accepts a pinned match
 * outright, and otherwise checks the host name and the chain, keeping OpenSSL's reason when that
 * fails.
 */
#include "tools/mailhost/TlsTrust.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cctype>

namespace zentrova::mailhost {
namespace {

std::string Sha256Of(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Empty when there is no certificate or the digest fails.
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned int i = 0; i < length; ++i) {
        if (i) s += ':';
        s += kHex[digest[i] >> 4];
        s += kHex[digest[i] & 15];
    }
    return s;
}

}  // namespace

std::optional<std::string> NormalizeFingerprint(std::string_view text) {
    std::string hex;
    for (unsigned char c : text) {
        // Colons and blanks are ignored, so "ab:cd" and "AB CD" normalize alike.
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(c)) return std::nullopt;
        hex += static_cast<char>(std::toupper(c));
    }
    if (hex.size() != 64) return std::nullopt;
    return hex;
}

TlsTrust::TlsTrust(std::string host, std::string pin)
    : host_(std::move(host)), pin_(std::move(pin)) {}

void TlsTrust::ApplyTo(SSL_CTX* context, bool verify) {
    // Without verify no callback is installed, so any certificate is accepted.
    SSL_CTX_set_verify(context, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    if (verify) CheckChainsOf(context);
}

void TlsTrust::CheckChainsOf(SSL_CTX* context) {
    SSL_CTX_set_cert_verify_callback(context, &TlsTrust::VerifyChain, this);
}

int TlsTrust::VerifyChain(X509_STORE_CTX* store, void* self) {
    auto* t = static_cast<TlsTrust*>(self);
    t->fingerprint_ = Sha256Of(X509_STORE_CTX_get0_cert(store));
    // The pin is compared as stored, so it must already be normalized; a match skips the name and
    // chain checks.
    if (!t->pin_.empty() && NormalizeFingerprint(t->fingerprint_) == t->pin_) return 1;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
    // The host is first tried as an IP address and set as a DNS name only when it does not parse
    // as one.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, t->host_.c_str()) != 1)
        X509_VERIFY_PARAM_set1_host(param, t->host_.c_str(), 0);
    if (X509_verify_cert(store) == 1) return 1;
    t->problem_ = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    return 0;
}

}  // namespace zentrova::mailhost
