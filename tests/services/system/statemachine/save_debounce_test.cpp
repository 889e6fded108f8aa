// The save debounce waited out: ten changes 500 ms apart from a service thread give exactly one write of
// camera.json, 2000 ms after the last change.
#include "hub_settings_fixture.h"

#include <atomic>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using hubtest::LogCapture;

// Measures the save delay in real time. A service thread changes a setting and asks for a save ten
// times while the test's own thread runs the main loop, where an inotify watch notes the time of
// each rename onto camera.json. The time of the last request crosses over in an atomic and is
// compared with the one write seen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubtest::HubEnvironment);

// Every rename onto camera.json, seen on the main loop with its time.
struct stWRITE_WATCH_t {
    int fd = -1;
    uv_poll_t poll;
    std::vector<Clock::time_point> writes;
};

class DebounceTest : public hubtest::HubSettingsTest {};

TEST_F(DebounceTest, TenChangesHalfASecondApartGiveOneWriteTwoSecondsAfterTheLast)
{
    ASSERT_TRUE(load(hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
    stWRITE_WATCH_t watch;
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch.fd, 0);
    // The folder is watched, not the file: a rename puts another inode under the name, and a watch
    // on the old file would not report it.
    ASSERT_GE(inotify_add_watch(watch.fd, root().hostPath("/usr/share/setting").c_str(), IN_MOVED_TO), 0);
    uv_poll_init(uv_default_loop(), &watch.poll, watch.fd);
    watch.poll.data = &watch;
    uv_poll_start(&watch.poll, UV_READABLE, [](uv_poll_t* handle, int, int) {
        auto* w = static_cast<stWRITE_WATCH_t*>(handle->data);
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        // The descriptor is non-blocking, so the read fails once the queue is empty and the loop
        // goes on.
        while ((n = read(w->fd, buffer, sizeof(buffer))) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->len > 0 && std::string(event->name) == "camera.json") {
                    w->writes.push_back(Clock::now());
                }
                // Events vary in size: len counts the name with its padding.
                p += sizeof(inotify_event) + event->len;
            }
        }
    });

    std::atomic<int64_t> lastChange{0};
    std::thread handler([&] {
        for (int i = 0; i < 10; ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            machine().setCameraSetting("contrast", i);
            machine().saveCameraSetting();
            lastChange = Clock::now().time_since_epoch().count();
        }
    });
    // Nine pauses make 4500 ms; the other 3500 cover the 2000 ms delay and leave 1500 for an
    // unwanted second write.
    runLoopFor(std::chrono::milliseconds(4500 + 3500));
    handler.join();
    uv_close(reinterpret_cast<uv_handle_t*>(&watch.poll), nullptr);
    // The close completes in a loop turn, which must come before the handle on the stack goes
    // away.
    uv_run(uv_default_loop(), UV_RUN_NOWAIT);
    close(watch.fd);

    EXPECT_EQ(countStarting("save done"), 1u) << LogCapture::instance().text().substr(0, 3000);
    ASSERT_EQ(watch.writes.size(), 1u);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
        watch.writes[0] - Clock::time_point(Clock::duration(lastChange.load())));
    // Not before the 2 s; a loaded machine may see the write up to a second late.
    EXPECT_GE(after.count(), 1990);
    EXPECT_LE(after.count(), 3000);
    std::string expected = hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json");
    expected.replace(expected.find("\"contrast\": 5"), 13, "\"contrast\": 9");
    EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"), expected);
    EXPECT_EQ(countStarting("save done"), 1u);
}

}  // namespace
