// A stand-in for the external download tool, for the runner's tests. The first argument
// picks what it does:
//   abcdef          "abc" on standard output, then "def" on standard error
//   done            a progress line and the completion text
//   silent          nothing
//   chatty N        N bytes of output (more than a pipe holds), then the completion text
//   slow            three lines with pauses between them, then the completion text
//   hang FILE       a line, then creates FILE and never ends
//   echo ARGS...    each further argument on a line of its own, between [ and ]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/ToolRunner.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "abcdef") {
        std::fputs("abc", stdout);
        std::fflush(stdout);
        std::fputs("def", stderr);
        std::fflush(stderr);
    } else if (mode == "done") {
        std::printf("erasing...\nwriting 100%%\n%s\n", DOWNLOAD_TOOL_DONE_TEXT);
    } else if (mode == "silent") {
    } else if (mode == "chatty" && argc > 2) {
        const long n = std::strtol(argv[2], nullptr, 10);
        for (long i = 0; i < n; ++i) std::putchar('a' + static_cast<int>(i % 26));
        std::printf("%s\n", DOWNLOAD_TOOL_DONE_TEXT);
    } else if (mode == "slow") {
        for (int i = 1; i <= 3; ++i) {
            std::printf("block %d\n", i);
            std::fflush(stdout);
            ::usleep(30000);
        }
        std::printf("%s\n", DOWNLOAD_TOOL_DONE_TEXT);
    } else if (mode == "hang" && argc > 2) {
        std::printf("waiting for the device\n");
        std::fflush(stdout);
        if (std::FILE* f = std::fopen(argv[2], "w")) std::fclose(f);
        for (;;) ::pause();
    } else if (mode == "echo") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    } else {
        return 2;
    }
    return 0;
}
