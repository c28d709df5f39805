#pragma once

#include <curl/curl.h>

#include <string>

// libcurl, loaded when a source first makes a request rather than when the program starts:
// binding the libraries it brings (Kerberos, LDAP, GnuTLS, SSH, ...) costs every start about
// 10 ms of CPU, and most starts never reach a calendar server. The curl headers still give the
// types and option names; only the functions come from the loaded library.
namespace zentrova::sources {

// The functions the HTTP client calls, as the loaded library has them.
struct CurlFunctions {
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    void (*easyCleanup)(CURL*);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

class CurlLibrary {
public:
    // The program's: libcurl.so.4, loaded and initialised on the first call, once, whichever
    // thread asks first.
    static const CurlLibrary& Program();

    // Loads file (a name the dynamic loader looks up, or a path) and initialises it. The library
    // stays loaded for the life of the process: libcurl and its TLS back end keep global state.
    explicit CurlLibrary(const char* file);
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    // Null when the library could not be loaded, a function was missing or it would not start.
    const CurlFunctions* Functions() const { return loaded_ ? &functions_ : nullptr; }
    // Why not, in the loader's words (or libcurl's); empty when loaded.
    const std::string& Problem() const { return problem_; }

private:
    CurlFunctions functions_{};
    bool loaded_ = false;
    std::string problem_;
};

}  // namespace zentrova::sources
