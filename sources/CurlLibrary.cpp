#include "sources/CurlLibrary.h"

#include <dlfcn.h>

namespace zentrova::sources {
namespace {

std::string LoaderProblem(const char* fallback) {
    const char* reason = dlerror();
    return reason ? reason : fallback;
}

// dlsym's void* as the function's own type (POSIX guarantees the conversion).
template <class Function>
bool Resolve(void* handle, const char* name, Function& function, std::string& problem) {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        problem = LoaderProblem(name);
        return false;
    }
    function = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

const CurlLibrary& CurlLibrary::Program() {
    static const CurlLibrary program("libcurl.so.4");
    return program;
}

CurlLibrary::CurlLibrary(const char* file) {
    // Local: libcurl's symbols must not stand in for another library's (OpenSSL's are already
    // the program's through the certificate check).
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        problem_ = LoaderProblem(file);
        return;
    }
    CurlFunctions f{};
    CURLcode (*globalInit)(long) = nullptr;
    const bool resolved = Resolve(handle, "curl_global_init", globalInit, problem_) &&
                          Resolve(handle, "curl_easy_init", f.easyInit, problem_) &&
                          Resolve(handle, "curl_easy_setopt", f.easySetopt, problem_) &&
                          Resolve(handle, "curl_easy_perform", f.easyPerform, problem_) &&
                          Resolve(handle, "curl_easy_getinfo", f.easyGetinfo, problem_) &&
                          Resolve(handle, "curl_easy_cleanup", f.easyCleanup, problem_) &&
                          Resolve(handle, "curl_easy_strerror", f.easyStrerror, problem_) &&
                          Resolve(handle, "curl_slist_append", f.slistAppend, problem_) &&
                          Resolve(handle, "curl_slist_free_all", f.slistFreeAll, problem_);
    if (!resolved) {
        dlclose(handle);
        return;
    }
    // Once, before any handle: curl_easy_init would otherwise do it on the first handle, on
    // whichever thread made it.
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        problem_ = f.easyStrerror(code);
        return;
    }
    functions_ = f;
    loaded_ = true;
}

}  // namespace zentrova::sources
