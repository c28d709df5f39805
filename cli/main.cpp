#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: zentrova-cli COMMAND [ARGS]\n\nThe headless front end of Zentrova.");
        return 0;
    }
    std::fputs("zentrova-cli: no command given; see zentrova-cli --help\n", stderr);
    return 2;
}
