// Time from starting a program to the first paint of its window, seen from outside the program,
// on an X server without a window manager (Xvfb): the screen is captured, the program is spawned,
// its top-level window's MapNotify is awaited, and a patch of the screen where the window lies is
// sampled until it differs from the capture. Qt creates its windows without a background, so
// nothing changes there before the program itself has painted.
//
// Beside the wall-clock time it reports the CPU time the program had used by then (all its
// threads, from /proc/PID/task/*/schedstat), which a busy machine disturbs much less.
//
//   first_paint RUNS PROGRAM [ARGS...]   prints the times of each run, then the medians
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPatch = 24;  // a square at the window's upper left, inside its menu bar

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

std::string Image(xcb_connection_t* c, xcb_window_t root, int x, int y, int width, int height) {
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), ~0u),
            nullptr),
        &std::free);
    if (!image) return {};
    return std::string(reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
                       xcb_get_image_data_length(image.get()));
}

// The patch at x, y cut out of a whole-screen capture (rows of equal length).
std::string Cut(const std::string& screen, int screenWidth, int screenHeight, int x, int y) {
    const std::size_t stride = screen.size() / screenHeight;
    const std::size_t pixel = stride / screenWidth;
    std::string patch;
    for (int row = 0; row < kPatch; ++row) {
        patch.append(screen, (y + row) * stride + x * pixel, kPatch * pixel);
    }
    return patch;
}

// The window's upper left corner in root coordinates, once a top-level window is mapped.
bool WaitForMap(xcb_connection_t* c, xcb_window_t root, int& x, int& y,
                Clock::time_point deadline) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            xcb_window_t window =
                mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
            std::free(event);
            if (!mapped) continue;
            Reply<xcb_translate_coordinates_reply_t> where(
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0),
                                                nullptr),
                &std::free);
            if (!where) continue;
            x = where->dst_x;
            y = where->dst_y;
            return true;
        }
        poll(&fd, 1, 5);
    }
    return false;
}

// CPU time used so far by all threads of a process, in milliseconds.
double CpuMs(pid_t pid) {
    double ns = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        double onCpu = 0;
        if (stat >> onCpu) ns += onCpu;
    }
    return ns / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: first_paint RUNS PROGRAM [ARGS...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "first_paint: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> times, cpu;
    for (int run = 0; run < runs; ++run) {
        const std::string before = Image(c, root, 0, 0, width, height);
        const Clock::time_point start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
            std::perror("first_paint: spawn");
            return 1;
        }
        int x = 0, y = 0;
        if (!WaitForMap(c, root, x, y, start + std::chrono::seconds(20))) {
            std::fprintf(stderr, "first_paint: no window appeared\n");
            kill(pid, SIGKILL);
            return 1;
        }
        const std::string unpainted = Cut(before, width, height, x + 4, y + 4);
        Clock::time_point painted;
        do {
            painted = Clock::now();
        } while (Image(c, root, x + 4, y + 4, kPatch, kPatch) == unpainted &&
                 painted < start + std::chrono::seconds(20));
        times.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
        cpu.push_back(CpuMs(pid));
        std::printf("run %d: %.1f ms, CPU %.1f ms\n", run + 1, times.back(), cpu.back());
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // The window's unmap and destruction events of this run are not the next run's map.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    }
    std::printf("median %.1f ms to first paint (min %.1f, max %.1f), CPU %.1f ms, over %d runs\n",
                Median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), Median(cpu), runs);
    xcb_disconnect(c);
    return 0;
}
