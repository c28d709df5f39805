#pragma once

#include <openssl/types.h>

#include <optional>
#include <string>
#include <string_view>

// Which server certificates the mail host trusts when it must (credentials are sent): one that
// verifies against the system store or the chosen CA file, or one whose SHA-256 fingerprint the
// user pinned. Either way the certificate's fingerprint is kept, so that a failed verification
// can show it and the user can decide to pin it. The calendar sources trust servers the same
// way, putting CheckChainsOf on libcurl's context.
namespace zentrova::mailhost {

// "ab:CD 01..." -> "ABCD01...": 64 upper-case hex digits, or nothing when it is no SHA-256.
std::optional<std::string> NormalizeFingerprint(std::string_view text);

class TlsTrust {
public:
    // host: the name or address the certificate must be for; pin: normalized, or empty.
    TlsTrust(std::string host, std::string pin);

    // Sets verification on an OpenSSL context (the trusted store is the caller's). Without
    // verify the connection is still encrypted when the server offers it, but any certificate is
    // taken (RFC 7435).
    void ApplyTo(SSL_CTX* context, bool verify);

    // The certificate seen: "AB:CD:..." (empty when none came), and why it did not verify.
    const std::string& Fingerprint() const { return fingerprint_; }
    const std::string& Problem() const { return problem_; }
    // Whether a fingerprint was pinned: then the certificate's name is not checked.
    bool Pinned() const { return !pin_.empty(); }

    // Puts the chain check (pin, then name and chain) on a context that verifies peers.
    void CheckChainsOf(SSL_CTX* context);

private:
    static int VerifyChain(X509_STORE_CTX* store, void* self);

    std::string host_;
    std::string pin_;
    std::string fingerprint_;
    std::string problem_;
};

}  // namespace zentrova::mailhost
