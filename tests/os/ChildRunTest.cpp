#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "os/ChildRun.h"

namespace zentrova::os {
namespace {

// Makes the stop notice readable, as a SIGTERM to the program does, while it exists.
class RaisedStopNotice {
public:
    RaisedStopNotice() {
        if (pipe(fds_) != 0 || write(fds_[1], "x", 1) != 1) ADD_FAILURE() << "no pipe";
        SetStopNotice(fds_[0]);
    }
    ~RaisedStopNotice() {
        SetStopNotice(-1);
        close(fds_[0]);
        close(fds_[1]);
    }
    RaisedStopNotice(const RaisedStopNotice&) = delete;
    RaisedStopNotice& operator=(const RaisedStopNotice&) = delete;

private:
    int fds_[2] = {-1, -1};
};

[[noreturn]] std::string Spin() {
    for (;;) asm volatile("");  // an endless loop the compiler must keep
}

int spins = 0;  // the parent's copy: the child's writes never come back

// Each way a child can end is told apart, and only a child that finished gives output.
TEST(ChildRun, TellsHowTheChildEnded) {
    struct Case {
        const char* name;
        std::function<std::string()> work;
        ChildEnd end;
        std::string output;
        ChildLimits limits = {1, 64u << 20, 60};
        bool stopAsked = false;
    };
    const std::vector<Case> cases = {
        {"returns", [] { return std::string("result\0bytes", 12); }, ChildEnd::Done,
         std::string("result\0bytes", 12)},
        {"returns much", [] { return std::string(1u << 20, 'x'); }, ChildEnd::Done,
         std::string(1u << 20, 'x')},
        {"changes nothing of ours",
         [] {
             ++spins;
             return std::to_string(spins);
         },
         ChildEnd::Done, "1"},
        {"throws bad_alloc", []() -> std::string { throw std::bad_alloc(); }, ChildEnd::MemoryLimit,
         ""},
        {"asks for more than its memory",
         [] {
             std::string big(256u << 20, 'x');
             asm volatile("" : : "g"(big.data()) : "memory");  // kept, not optimised away
             return big.substr(0, 1);
         },
         ChildEnd::MemoryLimit,
         "",
         {1, 64u << 20, 60}},
        {"aborts", []() -> std::string { std::abort(); }, ChildEnd::Crashed, ""},
        {"spins past its CPU time", Spin, ChildEnd::TimeLimit, ""},
        {"is stopped", Spin, ChildEnd::Stopped, "", {60, 64u << 20, 60}, true},
    };
    for (const Case& c : cases) {
        std::optional<RaisedStopNotice> stop;
        if (c.stopAsked) stop.emplace();
        const ChildResult result = RunInChild(c.work, c.limits);
        EXPECT_EQ(result.end, c.end) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
    EXPECT_EQ(spins, 0);
}

}  // namespace
}  // namespace zentrova::os
