// screenwatch: what a user sees of a window, timed from the outside. It
// reads a rectangle of a window straight from the X server, as it is on the
// screen, and clicks through the XTest extension as a mouse would.
//
//   screenwatch save WINDOW X,Y,W,H FILE
//       writes the rectangle's pixels (window coordinates) to FILE
//   screenwatch click WINDOW X,Y,W,H CX,CY FILE [TIMEOUT_MS]
//       clicks button 1 at (CX, CY) in the window, then watches the
//       rectangle until it shows FILE's pixels again, and prints the
//       milliseconds from the click's release to that; exit status 1 when
//       TIMEOUT_MS (default 10000) pass first
//
// Used by the real-window test and the Stop-to-caption benchmark, where a
// screenshot tool would take longer than the times it measures.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "screenwatch: %s\n", message.c_str());
    std::exit(2);
}

std::vector<int> numbers(const char* text, std::size_t count)
{
    std::vector<int> found;
    std::string s(text);
    std::size_t at = 0;
    while (at <= s.size() && found.size() < count) {
        const std::size_t comma = s.find(',', at);
        found.push_back(std::atoi(s.substr(at, comma - at).c_str()));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (found.size() != count)
        fail(std::string("expected ") + std::to_string(count) + " numbers in " + text);
    return found;
}

std::vector<char> grab(xcb_connection_t* x, xcb_window_t window, const Rect& r)
{
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(r.x),
                      static_cast<int16_t>(r.y), static_cast<uint16_t>(r.w),
                      static_cast<uint16_t>(r.h), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(x, cookie, nullptr), &std::free);
    if (!reply)
        fail("cannot read the window's pixels");
    const auto* data = reinterpret_cast<const char*>(xcb_get_image_data(reply.get()));
    return std::vector<char>(data, data + xcb_get_image_data_length(reply.get()));
}

void fake(xcb_connection_t* x, uint8_t type, uint8_t detail, xcb_window_t root, int rx, int ry)
{
    xcb_test_fake_input(x, type, detail, XCB_CURRENT_TIME, root, static_cast<int16_t>(rx),
                        static_cast<int16_t>(ry), 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        fail("usage: screenwatch save|click WINDOW X,Y,W,H ...");
    const std::string mode = argv[1];
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
    const std::vector<int> r = numbers(argv[3], 4);
    const Rect rect{r[0], r[1], r[2], r[3]};

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        fail("cannot connect to the X server");

    if (mode == "save") {
        const std::vector<char> pixels = grab(x, window, rect);
        std::ofstream(argv[4], std::ios::binary).write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        return 0;
    }
    if (mode != "click" || argc < 6)
        fail("usage: screenwatch click WINDOW X,Y,W,H CX,CY FILE [TIMEOUT_MS]");
    const std::vector<int> c = numbers(argv[4], 2);
    std::ifstream in(argv[5], std::ios::binary);
    const std::vector<char> wanted((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto timeout = std::chrono::milliseconds(argc > 6 ? std::atoi(argv[6]) : 10000);

    const xcb_setup_t* setup = xcb_get_setup(x);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(
            x, xcb_translate_coordinates(x, window, root, static_cast<int16_t>(c[0]), static_cast<int16_t>(c[1])),
            nullptr),
        &std::free);
    if (!at)
        fail("no such window");
    fake(x, XCB_MOTION_NOTIFY, 0, root, at->dst_x, at->dst_y);
    xcb_flush(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fake(x, XCB_BUTTON_PRESS, 1, root, at->dst_x, at->dst_y);
    fake(x, XCB_BUTTON_RELEASE, 1, root, at->dst_x, at->dst_y);
    // The release is done once the server has it: a round trip.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    const auto clicked = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (grab(x, window, rect) == wanted) {
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(now - clicked).count());
            return 0;
        }
        if (now - clicked > timeout) {
            std::printf("timeout\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
