// How long a window takes to answer a key with a popup, on the X server's clock: watches the key
// presses that reach the given window and the windows mapped on the screen, and prints the
// milliseconds from the last key press to the first popup (an override-redirect window) mapped
// after it. The key press carries the server's time; the map does not, so its time is that of a
// property changed on a window of this client as soon as the map is seen: an upper bound, late
// by this client's own delay. Prints "ready" once it watches, so that the key is pressed after
// that, and a line for each key and popup seen; the last line is the milliseconds. Ends with
// status 1 when no popup is mapped within the time given.
//
//   popup_latency WINDOW_ID [SECONDS]      (default 60)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: popup_latency WINDOW_ID [SECONDS]\n");
        return 2;
    }
    const auto window   = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const int seconds   = argc > 2 ? std::atoi(argv[2]) : 60;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "popup_latency: no X display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    // Each client has an event mask of its own on a window: these leave the program's alone.
    const std::uint32_t mapped  = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const std::uint32_t pressed = XCB_EVENT_MASK_KEY_PRESS;
    const std::uint32_t changed = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mapped);
    // A window of this client, never mapped, whose property changes give the server's time.
    const xcb_window_t clock = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, clock, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK,
                      &changed);
    const xcb_void_cookie_t set =
        xcb_change_window_attributes_checked(x, window, XCB_CW_EVENT_MASK, &pressed);
    if (xcb_generic_error_t* e = xcb_request_check(x, set)) {
        std::fprintf(stderr, "popup_latency: cannot watch window %s\n", argv[1]);
        std::free(e);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    using Clock                   = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    std::optional<xcb_timestamp_t> key; // the server's time of the last key press
    bool asked = false;                 // the clock's time asked for a popup seen
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (Clock::now() < until) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(x)) {
            const int type = ev->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                key = reinterpret_cast<const xcb_key_press_event_t*>(ev)->time;
                std::printf("key %u\n", unsigned(*key));
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(ev);
                std::printf("map 0x%x%s\n", unsigned(map->window),
                            map->override_redirect ? " popup" : "");
                if (map->override_redirect && key && !asked) {
                    const char now = 0;
                    xcb_change_property(x, XCB_PROP_MODE_REPLACE, clock, XCB_ATOM_WM_NAME,
                                        XCB_ATOM_STRING, 8, 1, &now);
                    xcb_flush(x);
                    asked = true;
                }
            } else if (type == XCB_PROPERTY_NOTIFY && asked) {
                const xcb_timestamp_t at =
                    reinterpret_cast<const xcb_property_notify_event_t*>(ev)->time;
                std::printf("%u\n", unsigned(at - *key));
                std::free(ev);
                xcb_disconnect(x);
                return 0;
            }
            std::fflush(stdout);
            std::free(ev);
        }
        if (xcb_connection_has_error(x))
            break;
        poll(&fd, 1, 100);
    }
    std::fprintf(stderr, "popup_latency: no popup within %d s\n", seconds);
    xcb_disconnect(x);
    return 1;
}
