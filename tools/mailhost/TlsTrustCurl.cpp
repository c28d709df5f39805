#include <curl/curl.h>
#include <openssl/ssl.h>

#include "tools/mailhost/TlsTrust.h"

// TlsTrust on a curl handle, for the calendar sources: the mail host itself speaks SMTP without
// libcurl.
namespace zentrova::mailhost {
namespace {

CURLcode OnSslContext(CURL*, void* sslContext, void* self) {
    static_cast<TlsTrust*>(self)->CheckChainsOf(static_cast<SSL_CTX*>(sslContext));
    return CURLE_OK;
}

}  // namespace

bool TlsTrust::Apply(void* curl, bool verify, const std::string& caFile) {
    if (!verify) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        return true;
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // A pinned certificate is trusted for whatever name it carries; without a pin the name is
    // checked twice (here and by curl), which costs nothing.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, pin_.empty() ? 2L : 0L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    const bool hooked = curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext) == CURLE_OK;
    return hooked || pin_.empty();
}

}  // namespace zentrova::mailhost
