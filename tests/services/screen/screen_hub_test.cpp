// Screen service hub link in a private network: the hub's messages on 2003 through panelward's handlers into the real model, the queue, the poller and the binding table.
#include "screen_test_support.h"

#include "hubMessageIds.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::isQueuedMessage;
using am::testkit::LogCapture;
using am::testkit::makeRecord;
using screen_test::ClRecordingOverlay;
using screen_test::kEndpoint;
using screen_test::kPoll;
using screen_test::logCount;
using screen_test::model;
using screen_test::processEvents;
using screen_test::sandbox;
using Screen = ClScreenMsgProc::QML_SCREEN_NAME;

// One service loop and one hub for the whole program: the settings poller starts once per process.
class Link {
public:
    // The link is built at the first call and then shared by the tests of this program, so what
    // one test leaves in the model, in the block or in the queue is there for the next one. The
    // fixture's SetUp puts back only what it names.
    static Link& get()
    {
        static Link link;
        return link;
    }

    // A hub message and its answer, then the model's queued part.
    std::optional<stIPCHEADER_t> send(int id, const std::string& text)
    {
        // The answer is taken before any event runs, so it shows what the service replies without
        // the model's help. The effects on the model come with processEvents, and a test may look
        // at scenes and signals as soon as send returns.
        auto answer = hub.request(id, text);
        processEvents(30);
        return answer;
    }
    std::optional<stIPCHEADER_t> send(int id, const am::json::Json& body) { return send(id, am::json::dump(body)); }

    // Everything queued, oldest first (the poll that finds the queue empty ends it).
    std::vector<stIPCHEADER_t> drain()
    {
        // Events run first, since the model's waiting work can itself put commands in the queue;
        // polled the other way round, those commands would turn up in the answers of the next
        // request.
        processEvents();
        return am::testkit::drainQueue(kEndpoint, kPoll, 1);
    }

    // The shared block with its words set, copied into the model by an "update".
    void setWords(const std::function<void(stAllSettingValue_t&)>& change)
    {
        // The change works on the block kept in this object, not on a fresh one: words that the
        // function leaves alone keep the values an earlier call gave them.
        change(block);
        // The file is always 4096 bytes, the block in front and zeros behind it. The copy takes
        // the whole struct, so stAllSettingValue_t must not grow beyond 4096 bytes.
        std::string bytes(4096, '\0');
        std::memcpy(bytes.data(), &block, sizeof(block));
        // A failing ASSERT leaves only this function, not the test that called it; the test goes
        // on with the old words and may report further failures that follow from this one.
        ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", bytes));
        // The word "update" copies the settings but leaves the model's language letter alone;
        // "already" does both and starts the poller. Using "already" here would start the poller
        // in the first test's SetUp, and the announcement test could no longer see the time before
        // it.
        auto answer = send(IPC_SYSTEM_SHARED_MEMORY, std::string(R"({"shared memory": "update"})"));
        ASSERT_TRUE(answer);
    }

    // A scene the model takes, with the frozen scene setter released by a format result.
    void resetScene(const char* scene = "state_live")
    {
        // The scene change and its signals are worked off before the function returns. A spy made
        // after this call therefore counts only what the tested message does.
        model().set_state_scene(QString::fromLatin1(scene));
        processEvents();
    }

    // Starts with all words zero and stays the one source of the shared file's content. The
    // announcement test also writes it directly, without setWords, when the model must not be told
    // of the change.
    stAllSettingValue_t block{};
    FakeHub hub{kEndpoint, kPoll};

private:
    // Members are built in the order they are declared, so the hub exists before the service and
    // both are there when this body runs. On the way out the service goes first and the hub last.
    Link()
    {
        // EXPECT is used because GoogleTest's ASSERT macros contain a return statement that a
        // constructor can't take. The zeroed file gives the service a complete block before any
        // test has set a word.
        EXPECT_TRUE(sandbox().writeFile("/run/shm/camera.conf", std::string(4096, '\0')));
        // The live picture is up: scenes are taken from now on (its splash message is drained).
        model().slotRecvChangeStateLive();
        processEvents();
        // Whatever the live notice queued is taken out here, so the first test that polls an empty
        // queue really gets IPC_NOTHING_TO_SEND.
        drain();
    }

    // Declared after the hub on purpose of order: moving it up would start the service before the
    // hub it talks to and would end it after that hub is gone.
    screen_test::ScreenServiceInProcess m_service;
};

// Finds the part anywhere in a line, for checks where the rest of the line varies. It counts
// lines, not hits: a line that holds the part twice adds one.
int logsContaining(const std::string& part)
{
    int count = 0;
    for (const std::string& m : LogCapture::instance().messages()) {
        count += m.find(part) != std::string::npos;
    }
    return count;
}

// Builds the usual body around one key. The value may be any JSON kind, which the tests use to
// send numbers, bools or null where a string is expected. The object sorts its keys by name, so
// "camera json exist notify" is printed before "dest", and "tablet" after "src"; the expected log
// lines depend on that.
am::json::Json hubBody(const char* key, const am::json::Json& value)
{
    return am::json::Json{{"dest", "screen"}, {"src", "system"}, {key, value}};
}

// Each test starts with an empty queue, the tablet and UVC words at 0, QML_SCENE as the current
// screen and "state_live" as the scene. The alert list, the language, the tablet's connected flag
// and the other words of the block are not reset, so a test that depends on them must set them or
// measure them first.
class ScreenHub : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stands first because the next line builds the service and its hub on their endpoint if
        // no test has done so yet.
        AM_REQUIRE_PRIVATE_NETWORK();
        // A request is answered with the oldest waiting command, so leftovers of the last test
        // must go before setWords sends its own request.
        link().drain();
        link().setWords([](stAllSettingValue_t& b) {
            b.iTabletAvailability = 0;
            b.iUvcModeState = 0;
        });
        model().setCurrentScreenToC(ClScreenMsgProc::QML_SCENE);
        link().resetScene();
        // The mark comes last, which keeps the lines logged by the steps above out of the test's
        // counts.
        LogCapture::instance().mark();
    }
    // The overlays are local objects of the tests, while m_pDrawImage outlives them. Clearing it
    // here keeps the next test from starting with the address of an overlay that no longer exists.
    void TearDown() override { ClDrawImage::m_pDrawImage.store(nullptr); }

    static Link& link() { return Link::get(); }
};

// ---- the queue ----

struct stQueueCase_t {
    const char* name;
    // Id and text of each command, in the order they are handed to the service.
    std::vector<std::pair<int, std::string>> sent;
    // What the hub must get, one entry per poll. It is shorter than the sent list where a later
    // command replaces a waiting one with the same id.
    std::vector<std::pair<int, std::string>> polled;
};

// Covers the order of the queue and which ids keep only their latest text. The commands are put in
// directly through sendCommand, so apart from the HDMI1 step at the end the model plays no role.
TEST_F(ScreenHub, TheQueueLeavesOneCommandPerPollOldestFirst)
{
    auto answer = link().hub.poll();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);

    // Ids 133 and 126 keep one waiting command: "up" then "down" on 133 leaves a single "down". Id
    // 101 keeps both: "hd" is polled first and "uhd" second. Commands with different ids, such as
    // 133 and 127, don't replace each other.
    const stQueueCase_t cases[] = {
        {"three commands", {{101, "a"}, {102, "b"}, {103, "c"}}, {{101, "a"}, {102, "b"}, {103, "c"}}},
        {"two brightness", {{133, "up"}, {133, "down"}}, {{133, "down"}}},
        {"brightness and contrast", {{133, "up"}, {127, "5"}}, {{133, "up"}, {127, "5"}}},
        {"contour twice", {{126, "1"}, {126, "2"}}, {{126, "2"}}},
        {"two resolutions", {{101, "hd"}, {101, "uhd"}}, {{101, "hd"}, {101, "uhd"}}},
    };
    for (const stQueueCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [id, text] : c.sent) {
            apps_service::panelward::getInstance()->sendCommand(id, text);
        }
        for (const auto& [id, text] : c.polled) {
            EXPECT_TRUE(isQueuedMessage(link().hub.poll(), id, text));
        }
        // One more poll than expected commands. It proves that a replaced command is gone rather
        // than moved to the end, and that the next case begins with an empty queue.
        answer = link().hub.poll();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    }

    // The same path started from the model's side: choosing HDMI1 must reach the hub as command
    // 134 with the number 1. Events run before the poll so that a command issued from the event
    // loop is already waiting.
    model().set_state_input(QStringLiteral("HDMI1"));
    processEvents();
    EXPECT_TRUE(isQueuedMessage(link().hub.poll(), 134, R"({"dest": "system", "src": "screen", "switch input": 1})"));
}

// ---- the frame ----

TEST_F(ScreenHub, EveryRequestIsAnsweredOnceAndFailuresQueueTheirReply)
{
    // The failure's reply is queued first, so it answers its own request.
    auto answer = link().send(IPC_SYSTEM_SCREEN_REQ, std::string("{"));
    // A failure reply repeats the id of the request, has an empty text and carries -1. Nothing
    // else was waiting here, so it comes back as the answer to the broken request itself.
    EXPECT_TRUE(isQueuedMessage(answer, IPC_SYSTEM_SCREEN_REQ, "", -1));
    EXPECT_EQ(logCount("Failed parse for json : ", true), 1);

    // The record is built by hand with 0 as its last argument, a form that request would not let
    // the test choose. For this id it is refused with -1; for the test message below, the same 0
    // is accepted.
    answer = link().hub.requestRecord(makeRecord(IPC_SYSTEM_STILL_NOTIFY, "{}", 0));
    EXPECT_TRUE(isQueuedMessage(answer, IPC_SYSTEM_STILL_NOTIFY, "", -1));
    EXPECT_EQ(logCount("Invalid parameter"), 1);

    answer = link().hub.requestRecord(makeRecord(IPC_SCREEN_TEST_MESSAGE, "", 0));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    EXPECT_EQ(logCount("ON_IPC_SCREEN_TEST_MESSAGE"), 1);

    // Behind a waiting command, the failure waits its turn.
    apps_service::panelward::getInstance()->sendCommand(150, "x");
    // The request is answered with command 150, because an answer is always the front of the
    // queue. The -1 for the broken text follows with the next poll, so the hub has to match a
    // failure by its id and not by its position.
    EXPECT_TRUE(isQueuedMessage(link().send(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, std::string("{")), 150, "x"));
    EXPECT_TRUE(isQueuedMessage(link().hub.poll(), IPC_SYSTEM_SCREEN_STATUS_NOTIFY, "", -1));

    // An id without a handler is logged but is no failure: nothing is queued, the answer is
    // IPC_NOTHING_TO_SEND, and the poll after it shows that no late reply was left behind.
    answer = link().send(77, std::string("{}"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    EXPECT_EQ(logCount("[panelward]Not found message : 77"), 1);
    answer = link().hub.poll();  // the socket is in step: one answer per request
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);

    // Of any 1000 polls in a row one is logged (all in flight at once: the loop does not idle).
    LogCapture::instance().mark();
    EXPECT_TRUE(am::testkit::drainQueue(kEndpoint, kPoll, 1000).empty());
    // The count is one wherever earlier tests left the poll counter. If 37 polls came before,
    // these are numbers 38 to 1037, and only 1000 among them is a full thousand.
    EXPECT_EQ(logCount("ON_IPC_SYSTEM_TO_SCREEN_SOMETHING"), 1);
}

// ---- screen status ----

struct stStatusCase_t {
    const char* name;
    am::json::Json body;
    // Raises the model's format flag before the message is sent. While the flag is up ordinary
    // scene writes are not taken, so these rows also show that a format result gets its own scene
    // through and lowers the flag.
    bool formatRunning;
    // How often operationRestricted must be emitted, 0 or 1. A refusal with an empty or absent
    // result restricts; one with a word leads to a scene, an alert or nothing.
    int restricted;
    const char* scene;  // the scene afterwards
    // Only the text part of the entry is given here; the loop checks the length of what the model
    // adds behind it.
    const char* alert;  // the alert entry's text, or null
    const char* log;    // a debug line, or null for none of the failure lines
};

// Each row sends one status body and checks each outlet: signals, scene, alert list and log. Known
// words select a failure scene, other texts become an alert, and an empty result only restricts.
// The word counts only with its key: "media full" gives a scene for "video" but an alert for
// "still".
TEST_F(ScreenHub, StatusNotificationsRestrictShowScenesOrAlert)
{
    using J = am::json::Json;
    // Takes any JSON value, so that a test can also send a result that is null.
    auto ng = [](const J& result) { return J{{"status", "ng"}, {"result", result}}; };
    // Differs from ng("") only in the log for "freeze", which then ends in "Restriction". For "sd
    // format" an absent result gives neither scene nor alert, yet the format is still over.
    const J noResult = J{{"status", "ng"}};
    // The keys are looked at in a fixed order, and the first one holding an object ends the
    // search. With "freeze" ok, a refused "rotation" in the same body is not reported; with
    // "freeze" a plain string it is passed over and "rotation" counts. Within "playback", "still"
    // comes before "video" in the same way. The log texts are the service's own strings, spelling
    // included, and must change together with them.
    const stStatusCase_t cases[] = {
        {"freeze refused", hubBody("freeze", ng("")), false, 1, "state_live", nullptr, "Freeze Failure : "},
        {"freeze without result", hubBody("freeze", noResult), false, 1, "state_live", nullptr,
         "Freeze Failure : Restriction"},
        {"freeze busy", hubBody("freeze", ng("busy")), false, 0, "state_live", "busy", "Freeze Failure : busy"},
        {"rotation refused", hubBody("rotation", ng("")), false, 1, "state_live", nullptr, "Rotation Failure : "},
        {"video full", hubBody("video", ng("media full")), false, 0, "state_rec_failure_full", nullptr,
         "Recording Failure : media full"},
        {"video no medium", hubBody("video", ng("media not found")), false, 0, "state_rec_failure", nullptr,
         "Recording Failure : media not found"},
        {"video unplugged", hubBody("video", ng("no sd recording end")), false, 0, "state_rec_failure_sdunplug",
         nullptr, "Recording Failure : no sd recording end"},
        {"video setting", hubBody("video", ng("change setting recording end")), false, 0,
         "state_rec_failure_changesetting", nullptr, "Recording Failure : change setting recording end"},
        {"video save", hubBody("video", ng("save failed")), false, 0, "state_save_failure", nullptr,
         "Recording Failure : save failed"},
        {"video text", hubBody("video", ng("Stop recording with full capacity.")), false, 0, "state_live",
         "Stop recording with full capacity.", "Recording Failure : Stop recording with full capacity."},
        {"still full is no scene word", hubBody("still", ng("media full")), false, 0, "state_live", "media full",
         "Still Failure : media full"},
        {"still save", hubBody("still", ng("save failed")), false, 0, "state_save_failure", nullptr,
         "Still Failure : save failed"},
        {"still no medium", hubBody("still", ng("media not found")), false, 0, "state_cap_failure", nullptr,
         "Still Failure : media not found"},
        {"freeze ok", hubBody("freeze", J{{"status", "ok"}}), false, 0, "state_live", nullptr, nullptr},
        {"freeze a string, rotation refused",
         J{{"freeze", "ng"}, {"rotation", ng("")}}, false, 1, "state_live", nullptr, "Rotation Failure : "},
        {"freeze ok first, rotation not looked at",
         J{{"freeze", J{{"status", "ok"}}}, {"rotation", ng("")}}, false, 0, "state_live", nullptr, nullptr},
        {"sd format ok", hubBody("sd format", J{{"status", "ok"}}), true, 0, "state_sdformat_success", nullptr,
         "SD Format Success"},
        {"sd format ng without result", hubBody("sd format", noResult), true, 0, "state_live", nullptr, nullptr},
        {"sd format ng", hubBody("sd format", ng("io")), true, 0, "state_sdformat_failure", nullptr,
         "SD Format Failure : io"},
        {"usb format ng", hubBody("usb format", ng("format")), true, 0, "state_usbformat_failure", nullptr,
         "USB Format Failure : format"},
        {"usb format ok", hubBody("usb format", J{{"status", "ok"}}), true, 0, "state_usbformat_success", nullptr,
         "USB Format Success"},
        {"playback still before video",
         hubBody("playback", J{{"still", ng("playback failed")}, {"video", ng("")}}), false, 0, "state_play_failure",
         nullptr, "Play Image Failure : playback failed"},
        {"playback video without result", hubBody("playback", J{{"video", noResult}}), false, 1, "state_live",
         nullptr, "Play Video Failure : "},
        {"playback status a number", hubBody("playback", J{{"still", J{{"status", 1}}}}), false, 0, "state_live",
         nullptr, nullptr},
        {"playback other text", hubBody("playback", J{{"video", ng("bad file")}}), false, 0, "state_live",
         "bad file", "Play Video Failure : bad file"},
        {"brightness busy", hubBody("brightness", ng("busy")), false, 0, "state_live", nullptr, nullptr},
        {"brightness refused", hubBody("brightness", ng("")), false, 1, "state_live", nullptr,
         "Brihtness Failure : "},
        {"menu refused", hubBody("menu", ng("")), false, 1, "state_live", nullptr, "menu display Failure : "},
        {"empty body", J::object(), false, 0, "state_live", nullptr, nullptr},
        {"dest and src only", J{{"dest", "screen"}, {"src", "system"}}, false, 0, "state_live", nullptr, nullptr},
    };
    ClScreenMsgProc& m = model();
    for (const stStatusCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the format flag is raised; with the flag up the reset to "state_live"
        // would not be taken and the row would start on the previous row's scene.
        link().resetScene();
        if (c.formatRunning) {
            m.set_format_running(true);
        }
        // The alert list lives as long as the model, so a row compares with the length it found
        // instead of with a fixed number.
        const int alerts = m.get_alert_message_list().size();
        QSignalSpy restricted(&m, &ClScreenMsgProc::operationRestricted);
        QSignalSpy alerted(&m, &ClScreenMsgProc::alertMessage);
        // Marked for each row, so that the failure line of an earlier row can't satisfy or spoil
        // this row's count.
        LogCapture::instance().mark();
        auto answer = link().send(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        EXPECT_EQ(restricted.count(), c.restricted);
        EXPECT_EQ(m.get_state_scene().toStdString(), c.scene);
        const QStringList list = m.get_alert_message_list();
        if (c.alert != nullptr) {
            EXPECT_EQ(alerted.count(), 1);
            // The list grows by one until it is full and then stays at kAlertMessagesKept, the
            // oldest entry making room. Without the minimum this check would fail as soon as other
            // tests had filled the list.
            ASSERT_EQ(list.size(), std::min(alerts + 1, ClScreenMsgProc::kAlertMessagesKept));
            const std::string entry = list.last().toStdString();
            const std::string head = std::string(c.alert) + "\n\n";
            EXPECT_EQ(entry.substr(0, head.size()), head);
            // Exactly 19 characters follow the text and its two line breaks. For "busy" the head
            // is 6 characters, so the entry must be 25 long. Only the length is checked, since
            // these characters are not the same in each run.
            EXPECT_EQ(entry.size(), head.size() + 19);
        } else {
            EXPECT_EQ(alerted.count(), 0);
            EXPECT_EQ(list.size(), alerts);
        }
        if (c.log != nullptr) {
            EXPECT_EQ(logCount(c.log), 1);
        } else {
            // Rows without an expected line must log neither a failure nor a format success. The
            // search is for parts of lines, because the first words differ from key to key.
            EXPECT_EQ(logsContaining("Failure : ") + logsContaining("Format Success"), 0);
        }
        // The format flag is down again: a scene is taken.
        link().resetScene("state_rgb");
        EXPECT_EQ(m.get_state_scene(), QStringLiteral("state_rgb"));
    }
}

// The closing scene (standby) is taken while the screen's own format runs, and no result that comes
// after it replaces it, marks it or adds an alert; a format's end still frees the scene writes.
TEST_F(ScreenHub, TheClosingSceneOutlastsTheResultsThatComeAfterIt)
{
    using J = am::json::Json;
    auto ng = [](const J& result) { return J{{"status", "ng"}, {"result", result}}; };
    ClScreenMsgProc& m = model();
    link().resetScene();
    // The flag is raised before "finish screen" arrives. The ASSERT below then shows that the
    // closing scene is taken even while other scene writes are blocked.
    m.set_format_running(true);
    link().send(IPC_SYSTEM_SCREEN_REQ, hubBody("screen", "finish screen"));
    ASSERT_EQ(m.get_state_scene(), QStringLiteral("state_end"));

    QSignalSpy restricted(&m, &ClScreenMsgProc::operationRestricted);
    QSignalSpy alerted(&m, &ClScreenMsgProc::alertMessage);
    // Each entry would have a visible effect on another scene: format scenes, failure scenes, an
    // alert text, a refusal with an empty or null result, and a media notice that normally leads
    // to "state_play_failure". The scene is not reset between them, so one that slips through also
    // shows in the entries after it.
    const struct {
        int id;
        J body;
    } late[] = {
        {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("sd format", J{{"status", "ok"}})},
        {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("usb format", ng("io"))},
        {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("video", ng("media full"))},
        {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("video", ng("Stop recording with full capacity."))},
        {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("still", ng(J()))},
        {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("playback", J{{"still", ng("playback failed")}})},
        {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("brightness", ng(""))},
        {IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY, hubBody("insertion extraction media", "sd")},
    };
    for (const auto& c : late) {
        SCOPED_TRACE(am::json::dump(c.body));
        auto answer = link().send(c.id, c.body);
        ASSERT_TRUE(answer);
        processEvents();
        EXPECT_EQ(m.get_state_scene(), QStringLiteral("state_end"));
    }
    // Both spies cover the whole list, so these zeros hold for all the late messages together.
    EXPECT_EQ(restricted.count(), 0);
    EXPECT_EQ(alerted.count(), 0);
    // The same body logs this line on any ordinary scene, as the status test shows. Here it must
    // be missing, since the result was not shown.
    EXPECT_EQ(logCount("SD Format Success"), 0);
    // One line for each entry of the list above; an entry added there raises this number too.
    EXPECT_EQ(logsContaining("is kept off the closing scene"), 8);

    // The flag was raised by hand at the start and is not lowered by the test. That this scene is
    // taken proves that a format result still ended the format, though its own scene was held
    // back.
    link().resetScene("state_rgb");
    EXPECT_EQ(m.get_state_scene(), QStringLiteral("state_rgb"));
}

// Sends five alerts more than the list holds, which also pushes out whatever earlier tests left in
// it. The numbers run from n0 to n104; with 100 kept, n0 to n4 fall out and the list runs from n5
// to n104.
TEST_F(ScreenHub, TheAlertListKeepsTheNewestHundred)
{
    for (int i = 0; i < ClScreenMsgProc::kAlertMessagesKept + 5; ++i) {
        // Goes straight to the hub instead of through send, which would run events after each
        // message. The alerts pile up and are worked off together by the one call below the loop.
        link().hub.request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY,
                           am::json::dump(hubBody("freeze", {{"status", "ng"}, {"result", "n" + std::to_string(i)}})));
    }
    processEvents(100);
    const QStringList list = model().get_alert_message_list();
    ASSERT_EQ(list.size(), ClScreenMsgProc::kAlertMessagesKept);
    // The two line breaks belong to the comparison: without them "n5" would also match "n50", and
    // the check of the oldest entry would accept the wrong one.
    EXPECT_TRUE(list.last().startsWith(QStringLiteral("n104\n\n")));
    EXPECT_TRUE(list.first().startsWith(QStringLiteral("n5\n\n")));
}

// ---- screen requests ----

struct stRequestCase_t {
    // Value of the "screen" key, compared with its case: "Camera Live" matches nothing and leaves
    // scene, signals and overlay untouched.
    const char* word;
    int tablet;          // settings word 344
    int uvc;             // settings word 248
    const char* scene;   // before
    Screen screen;       // as the main window reported it
    // False sets the overlay pointer to null. The scene and the queued command must then be the
    // same as with an overlay; only the calls are missing.
    bool overlay;
    // Tells the recording overlay that a clear is outstanding. Requests that open the menu with
    // the tablet off then finish it, seen as "clear done" and "clear 5".
    bool clearPending;
    const char* after;   // the scene afterwards
    int restricted;
    // Times getKeyUp is emitted. Only "input menu" does so when it opens the input scene from the
    // live picture.
    int keyUp;
    // Times getKeyMenu is emitted, the way "main menu" reaches QML when the overlay does not
    // handle it.
    int keyMenu;
    std::vector<std::string> calls;  // of the overlay, in order
    int menuOn;                      // 154 "on" queued for the hub
};

// Each row is one request with all that decides its result set beforehand. "main menu" shows how
// far this goes: UVC without the tablet is refused; with the tablet on QML_SCENE the overlay
// toggles its menu; on QML_SCENE_SETTING the key goes to QML, but with UVC on it does nothing;
// from a failure scene with the tablet off nothing happens.
TEST_F(ScreenHub, ScreenRequestsFollowSceneStreamingAndTablet)
{
    const std::vector<std::string> wait = {"busy", "count 15", "hide cursor"};
    // The first list is taken by value, so extending it leaves the shared "wait" list as it is for
    // the other rows.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Screen live = ClScreenMsgProc::QML_SCENE;
    const Screen setting = ClScreenMsgProc::QML_SCENE_SETTING;
    const char* dummy = "scene_menu_setting_osd_dummy";
    const char* osd = "scene_menu_setting_osd";
    // Rows one and two differ only in the scene. From "state_live" with the tablet on, "camera
    // live" moves to the dummy scene, and the overlay sees busy, count 15, hide cursor and
    // rewrite. On the dummy scene only rewrite is left, as the waiting steps belong to the change.
    // Both queue one 154 "on". With the tablet off the OSD scene is used and no 154 is queued.
    const stRequestCase_t cases[] = {
        {"camera live", 1, 0, "state_live", live, true, false, dummy, 0, 0, 0, with(wait, {"rewrite"}), 1},
        {"camera live", 1, 0, dummy, live, true, false, dummy, 0, 0, 0, {"rewrite"}, 1},
        {"camera live", 1, 0, "state_live", live, false, false, dummy, 0, 0, 0, {}, 1},
        {"camera live", 0, 0, "state_live", live, true, true, osd, 0, 0, 0, {"clear done", "clear 5"}, 0},
        {"camera live", 0, 0, osd, live, true, false, osd, 0, 0, 0, {}, 0},
        {"camera live", 0, 0, osd, live, true, true, osd, 0, 0, 0, {"clear done", "clear 5"}, 0},
        {"brightness", 0, 0, "state_live", live, false, false, "state_brightness", 0, 0, 0, {}, 0},
        {"brightness", 0, 0, "state_play_failure", live, false, false, "state_play_failure", 1, 0, 0, {}, 0},
        {"input menu", 0, 0, "state_live", live, false, false, "state_input", 0, 1, 0, {}, 0},
        {"input menu", 0, 1, "state_live", live, false, false, "state_live", 1, 0, 0, {}, 0},
        {"main menu", 0, 1, "state_live", live, true, false, "state_live", 1, 0, 0, {}, 0},
        {"main menu", 1, 1, "state_live", setting, true, false, "state_live", 0, 0, 0, {}, 0},
        {"main menu", 1, 1, "state_live", live, true, false, "state_live", 0, 0, 0, {"toggle"}, 0},
        {"main menu", 1, 0, "state_live", live, true, false, "state_live", 0, 0, 0, {"toggle"}, 0},
        {"main menu", 1, 0, "state_live", setting, true, false, "state_live", 0, 0, 1, wait, 0},
        {"main menu", 1, 0, "state_live", setting, false, false, "state_live", 0, 0, 1, {}, 0},
        {"main menu", 0, 0, "scene_tablet_osd_wb_mode", live, true, false, osd, 0, 0, 0, {}, 1},
        {"main menu", 0, 0, "state_live", live, true, true, "state_live", 0, 0, 1, {"clear done", "clear 5"}, 0},
        {"main menu", 0, 0, "state_play_failure", live, true, true, "state_play_failure", 0, 0, 0, {}, 0},
        {"finish screen", 0, 0, "state_live", live, false, false, "state_end", 0, 0, 0, {}, 0},
        {"play selection", 0, 0, "state_live", live, false, false, "state_play_selection", 0, 0, 0, {}, 0},
        {"state selectmedia comparison", 0, 0, "state_live", live, false, false, "state_selectmedia_comparison", 0, 0,
         0, {}, 0},
        {"whiteboard", 0, 0, "state_live", live, false, false, "scene_tablet_osd_wb_mode", 0, 0, 0, {}, 0},
        {"tablet menu on for uvc", 1, 1, "state_live", live, true, false, "state_live", 0, 0, 0,
         {"mode TabletUVCMode"}, 0},
        {"tablet menu off for uvc", 1, 1, "state_live", live, true, false, "state_live", 0, 0, 0,
         {"mode TabletCameraMode"}, 0},
        {"Camera Live", 1, 0, "state_live", live, true, true, "state_live", 0, 0, 0, {}, 0},
    };
    ClScreenMsgProc& m = model();
    for (const stRequestCase_t& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " tablet " + std::to_string(c.tablet) + " uvc " + std::to_string(c.uvc) +
                     " on " + c.scene);
        // The words must be in the model before the request, because the handler decides by the
        // tablet and UVC values that the last "update" copied.
        link().setWords([&](stAllSettingValue_t& b) {
            b.iTabletAvailability = c.tablet;
            b.iUvcModeState = c.uvc;
        });
        link().resetScene(c.scene);
        m.setCurrentScreenToC(c.screen);
        ClRecordingOverlay overlay;
        overlay.clearPending = c.clearPending;
        // Declared after the overlay, so it is destroyed before it and the pointer never outlives
        // the object it points to.
        screen_test::stOverlayInPlace_t inPlace(overlay);
        if (!c.overlay) {
            ClDrawImage::m_pDrawImage.store(nullptr);
        }
        // Setting the words, the scene and the screen may queue commands of their own. They are
        // dropped here; left in place, one of them would come back as the answer below or be
        // counted as a menu command.
        link().drain();
        QSignalSpy restricted(&m, &ClScreenMsgProc::operationRestricted);
        QSignalSpy keyUp(&m, &ClScreenMsgProc::getKeyUp);
        QSignalSpy keyMenu(&m, &ClScreenMsgProc::getKeyMenu);
        auto answer = link().send(IPC_SYSTEM_SCREEN_REQ, hubBody("screen", c.word));
        ASSERT_TRUE(answer);
        // The answer is empty even in rows that queue 154: the request is answered while this
        // thread still waits, and the command is queued only when the model's events run. The
        // drain further down finds it.
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        EXPECT_EQ(m.get_state_scene().toStdString(), c.after);
        EXPECT_EQ(restricted.count(), c.restricted);
        EXPECT_EQ(keyUp.count(), c.keyUp);
        EXPECT_EQ(keyMenu.count(), c.keyMenu);
        // Compares the full list, so an extra call, a missing one or a changed order fails the
        // row.
        EXPECT_EQ(overlay.calls, c.calls);
        int menuOn = 0;
        for (const stIPCHEADER_t& message : link().drain()) {
            // Id and body must both match. Other commands that a scene change queues are allowed
            // and not counted.
            menuOn += message.id == 154 && screen_test::body(message) ==
                                               screen_test::screenBody("menu display notify", "on");
        }
        EXPECT_EQ(menuOn, c.menuOn);
        // Only the step from another scene to the dummy scene has to switch the assistant mode
        // off. The row that is already on the dummy scene is left out, since the model would still
        // show the value from the row before.
        if (std::string(c.word) == "camera live" && c.tablet == 1 && std::string(c.scene) != dummy) {
            EXPECT_EQ(m.get_assistant_mode(), QStringLiteral("OFF"));
        }
    }
}

// The two thumbnail words are passed on as signals, one each. The second half checks requests that
// must not move the scene.
TEST_F(ScreenHub, ScreenRequestsOfTheThumbnailsAndTheWhiteboardScene)
{
    ClScreenMsgProc& m = model();
    QSignalSpy thumbnail(&m, &ClScreenMsgProc::sigChangedThumbailFromSystem);
    QSignalSpy compare(&m, &ClScreenMsgProc::sigChangedCompareThumbailFromSystem);
    link().send(IPC_SYSTEM_SCREEN_REQ, hubBody("screen", "thumbnail"));
    link().send(IPC_SYSTEM_SCREEN_REQ, hubBody("screen", "compare thumbnail"));
    EXPECT_EQ(thumbnail.count(), 1);
    EXPECT_EQ(compare.count(), 1);

    link().resetScene("scene_tablet_osd_wb_mode");
    // Made after the scene is set, so a count of zero means that none of the three requests wrote
    // a scene: the word asks for the scene already shown, and 5 and null are no words at all.
    QSignalSpy scene(&m, &ClScreenMsgProc::stateChangedScene);
    for (const am::json::Json& value : {am::json::Json("whiteboard"), am::json::Json(5), am::json::Json()}) {
        auto answer = link().send(IPC_SYSTEM_SCREEN_REQ, hubBody("screen", value));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    }
    EXPECT_EQ(scene.count(), 0);
}

// ---- operation keys ----

struct stKeyCase_t {
    const char* word;
    int tablet;
    // A flag of the overlay. With the tablet off it is what sends the key to the overlay instead
    // of to QML.
    bool rebinding;
    bool overlay;
    Screen screen;
    const char* overlayCall;  // null: the key goes to QML
};

// A key has exactly one receiver. With the tablet on it is the overlay, except on the setting and
// still playback screens tested here, where QML gets it. With the tablet off it is QML unless the
// overlay is rebinding. Without an overlay it is QML, whatever the tablet word says.
TEST_F(ScreenHub, OperationKeysGoToTheTabletMenuOrToQml)
{
    const stKeyCase_t cases[] = {
        {"up", 1, false, true, ClScreenMsgProc::QML_SCENE_SETTING, nullptr},
        {"enter", 1, false, true, ClScreenMsgProc::QML_SCENE, "key enter"},
        {"left", 0, false, true, ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD, nullptr},
        {"down", 0, true, true, ClScreenMsgProc::QML_SCENE_TABLET_OSD_CAMERA, "key down"},
        {"right", 1, false, true, ClScreenMsgProc::QML_SCENE_TABLET_OSD_PLAYBACK_STILL, nullptr},
        {"right", 1, false, true, ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD_DUMMY, "key right"},
        {"up", 1, false, true, ClScreenMsgProc::QML_SCENE_TABLET_OSD_WHITEBOARD, "key up"},
        {"left", 1, false, true, ClScreenMsgProc::QML_SCENE_MENU_SETTING_OSD, "key left"},
        {"enter", 1, false, false, ClScreenMsgProc::QML_SCENE, nullptr},
    };
    ClScreenMsgProc& m = model();
    // Pairs each key word with the signal QML listens to, so the loop can watch all five for every
    // case.
    const std::pair<const char*, void (ClScreenMsgProc::*)()> keySignals[] = {
        {"up", &ClScreenMsgProc::getKeyUp},       {"down", &ClScreenMsgProc::getKeyDown},
        {"left", &ClScreenMsgProc::getKeyLeft},   {"right", &ClScreenMsgProc::getKeyRight},
        {"enter", &ClScreenMsgProc::getKeyEnter},
    };
    for (const stKeyCase_t& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " on screen " + std::to_string(c.screen));
        link().setWords([&](stAllSettingValue_t& b) { b.iTabletAvailability = c.tablet; });
        m.setCurrentScreenToC(c.screen);
        ClRecordingOverlay overlay;
        overlay.rebinding = c.rebinding;
        if (c.overlay) {
            ClDrawImage::m_pDrawImage.store(&overlay);
        }
        // A QSignalSpy can't be copied or moved, so the vector holds pointers. All five signals
        // are watched because the four that don't belong to the key must stay silent.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const auto& s : keySignals) {
            spies.push_back(std::make_unique<QSignalSpy>(&m, s.second));
        }
        LogCapture::instance().mark();
        auto answer = link().send(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, hubBody("operation key notify", c.word));
        // Cleared before the first ASSERT. A failing ASSERT returns at once and destroys the
        // overlay, and the pointer would still name it until TearDown.
        ClDrawImage::m_pDrawImage.store(nullptr);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        EXPECT_EQ(logCount(std::string(c.word) + " key notify"), 1);
        for (std::size_t i = 0; i < spies.size(); ++i) {
            // For "up" without an overlay call, the spy on getKeyUp expects 1 and the other four
            // 0. With an overlay call all five expect 0.
            const bool toQml = c.overlayCall == nullptr && std::string(keySignals[i].first) == c.word;
            EXPECT_EQ(spies[i]->count(), toQml ? 1 : 0) << keySignals[i].first;
        }
        EXPECT_EQ(overlay.calls, c.overlayCall ? std::vector<std::string>{c.overlayCall} : std::vector<std::string>{});
    }

    // An unknown word is answered -1 with the body in json11's text; a key that is no string is ignored.
    LogCapture::instance().mark();
    auto answer = link().send(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, hubBody("operation key notify", "menu"));
    EXPECT_TRUE(isQueuedMessage(answer, IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, "", -1));
    EXPECT_EQ(logCount(R"(Failed parse for json : {"dest": "screen", "operation key notify": "menu", "src": "system"})"),
              1);
    // A number under the right key and a body without the key are both answered normally. The last
    // count of this test stays at one, so neither adds a parse failure to that of "menu".
    for (const am::json::Json& body : {hubBody("operation key notify", 1), hubBody("key", "up")}) {
        answer = link().send(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    }
    EXPECT_EQ(logCount("Failed parse for json : ", true), 1);
}

// ---- the other notices ----

struct stNoticeCase_t {
    const char* name;
    // The ids are written as plain numbers, so this table also fails when a message id is
    // renumbered.
    int id;
    am::json::Json body;
    const char* scene;                  // the scene afterwards
    std::vector<std::string> logs;      // lines that must appear
    const char* updateText;             // sigSendUpdateScene's text, or null for none
};

// Sends one notice per row from "state_live" and checks that nothing but the named effect happens.
// Wrong case, a wrong JSON type or another notice's key must leave scene and signals alone and
// still get a normal answer.
TEST_F(ScreenHub, CompletionMediaAndPanelNoticesChangeOnlyWhatTheyName)
{
    // The completions 8 and 9 are accepted without an update signal, unlike 7 and 10. For id 34
    // any string counts, so "inserted" leads to the same scene as "removed"; the bool is logged as
    // a failed parse, but its answer is not -1 as it is for an unknown operation key.
    const stNoticeCase_t cases[] = {
        {"still capture", 7, hubBody("still capture", "complete"), "state_live", {}, "MemorySave"},
        {"memory playback", 10, hubBody("playback still image of memory", "complete"), "state_live", {},
         "MemoryPlay"},
        {"resolution", 8, hubBody("resolution", "complete"), "state_live", {}, nullptr},
        {"aspect ratio", 9, hubBody("aspect ratio", "complete"), "state_live", {}, nullptr},
        {"capital", 7, hubBody("still capture", "Complete"), "state_live", {}, nullptr},
        {"a bool", 7, hubBody("still capture", true), "state_live", {}, nullptr},
        {"another completion's key", 7, hubBody("resolution", "complete"), "state_live", {}, nullptr},
        {"mass storage start", 23, hubBody("mass storage", "start"), "state_massstorage", {"Mass Storage Start"},
         nullptr},
        {"mass storage stop", 23, hubBody("mass storage", "stop"), "state_live", {"Mass Storage Stop"}, nullptr},
        {"mass storage Start", 23, hubBody("mass storage", "Start"), "state_live", {}, nullptr},
        {"mass storage number", 23, hubBody("mass storage", 1), "state_live", {}, nullptr},
        {"medium removed", 34, hubBody("insertion extraction media", "removed"), "state_play_failure", {}, nullptr},
        {"medium inserted", 34, hubBody("insertion extraction media", "inserted"), "state_play_failure", {}, nullptr},
        {"medium true", 34, hubBody("insertion extraction media", true), "state_live",
         {R"(Failed parse for json : {"dest": "screen", "insertion extraction media": true, "src": "system"})"},
         nullptr},
        {"panel button", 12, hubBody("panel button notify", "press"), "state_live", {"ON_IPC_SYSTEM_SCREEN_PANEL_BUTTON_NOTIFY"},
         nullptr},
        {"panel button number", 12, hubBody("panel button notify", 3), "state_live", {}, nullptr},
        {"compare ng", 27, hubBody("compare picture result", "ng"), "state_live", {"ON_IPC_SYSTEM_SCREEN_COMPARE_NOTIFY"},
         nullptr},
        {"still notify", 3, hubBody("still", "whatever"), "state_live", {"ON_IPC_SYSTEM_STILL_NOTIFY"}, nullptr},
    };
    ClScreenMsgProc& m = model();
    for (const stNoticeCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        link().resetScene();
        QSignalSpy update(&m, &ClScreenMsgProc::sigSendUpdateScene);
        QSignalSpy scene(&m, &ClScreenMsgProc::stateChangedScene);
        LogCapture::instance().mark();
        auto answer = link().send(c.id, c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        EXPECT_EQ(m.get_state_scene().toStdString(), c.scene);
        // A row that stays on "state_live" allows no scene signal at all, which also catches a
        // change away and back that the final scene would hide.
        EXPECT_EQ(scene.count(), std::string(c.scene) == "state_live" ? 0 : 1);
        for (const std::string& line : c.logs) {
            EXPECT_EQ(logCount(line), 1) << line;
        }
        // An ASSERT because the next lines read the first recorded signal, which must exist.
        ASSERT_EQ(update.count(), c.updateText ? 1 : 0);
        if (c.updateText) {
            EXPECT_EQ(update.at(0).at(0).toString().toStdString(), c.updateText);
        }
    }

    // A second removal while the failure shows changes nothing; a format freezes the mass-storage scene.
    link().resetScene("state_play_failure");
    // Made after the failure scene is in place, so it counts only what the second removal does.
    QSignalSpy scene(&m, &ClScreenMsgProc::stateChangedScene);
    link().send(34, hubBody("insertion extraction media", "removed"));
    EXPECT_EQ(scene.count(), 0);
    // With the flag up, "start" is still logged but the scene stays, which shows that the message
    // was handled and only its scene write was held back.
    m.set_format_running(true);
    LogCapture::instance().mark();
    link().send(23, hubBody("mass storage", "start"));
    EXPECT_EQ(m.get_state_scene(), QStringLiteral("state_play_failure"));
    EXPECT_EQ(logCount("Mass Storage Start"), 1);
    // No format result arrives in this test, so the flag is lowered by hand. Left up, it would
    // block the scene that the next test's SetUp sets.
    m.set_format_running(false);
}

// Two groups of notices that take fixed words. The support functions react to "off" alone, and the
// regions are turned into a language letter, with a fallback for unknown ones.
TEST_F(ScreenHub, SupportFunctionsStopOnOffAndRegionsPickTheLanguage)
{
    ClScreenMsgProc& m = model();
    struct stStop_t {
        int id;
        const char* key;
        void (ClScreenMsgProc::*stop)();
    };
    const stStop_t stops[] = {
        {28, "highlight execute", &ClScreenMsgProc::stopHighlight},
        {29, "mask execute", &ClScreenMsgProc::stopMask},
        {30, "microscope execute", &ClScreenMsgProc::stopMicroscope},
        {31, "comparepicture execute", &ClScreenMsgProc::stopComparepicture},
    };
    for (const stStop_t& s : stops) {
        SCOPED_TRACE(s.key);
        QSignalSpy stopped(&m, s.stop);
        LogCapture::instance().mark();
        // Three values for each function, of which only the lower-case "off" may emit the stop
        // signal. "on" and "OFF" are logged as "no parameter" with their text. All three get the
        // normal answer.
        for (const am::json::Json& value : {am::json::Json("off"), am::json::Json("on"), am::json::Json("OFF")}) {
            auto answer = link().send(s.id, hubBody(s.key, value));
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        }
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_EQ(logCount("no parameter:on"), 1);
        EXPECT_EQ(logCount("no parameter:OFF"), 1);
    }
    LogCapture::instance().mark();
    // A number is no word at all, so the whole body is logged as a failed parse instead of "no
    // parameter". The answer is the normal one in both cases.
    auto answer = link().send(30, hubBody("microscope execute", 0));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    EXPECT_EQ(logCount(R"(Failed parse for json : {"dest": "screen", "microscope execute": 0, "src": "system"})"), 1);

    struct stRegion_t {
        am::json::Json region;
        const char* letter;
        const char* log;
    };
    // CH gives "z", JP "j", and EU, US and AS "e". The unknown FR is logged and gets "j". It
    // follows EU on purpose of the check: the letter was "e" before, so "j" must come from the
    // fallback and can't be left over.
    const stRegion_t regions[] = {
        {"CH", "z", nullptr}, {"EU", "e", nullptr}, {"FR", "j", "no parameter:FR"}, {"US", "e", nullptr},
        {"JP", "j", nullptr}, {"AS", "e", nullptr},
    };
    for (const stRegion_t& r : regions) {
        SCOPED_TRACE(r.letter);
        QSignalSpy changed(&m, &ClScreenMsgProc::sigSendChangeLanguage);
        LogCapture::instance().mark();
        answer = link().send(32, hubBody("camera json exist notify", r.region));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        EXPECT_EQ(m.languageLetter().toStdString(), r.letter);
        EXPECT_TRUE(m.cameraJsonExist());
        EXPECT_EQ(changed.count(), 1);
        if (r.log) {
            EXPECT_EQ(logCount(r.log), 1);
        }
    }
    QSignalSpy changed(&m, &ClScreenMsgProc::sigSendChangeLanguage);
    LogCapture::instance().mark();
    // A number leaves the language alone and is only logged, where an unknown string such as FR
    // still picks a letter and emits the signal.
    link().send(32, hubBody("camera json exist notify", 3));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(logCount(R"(Failed parse for json : {"camera json exist notify": 3, "dest": "screen", "src": "system"})"),
              1);
}

// ---- the tablet ----

TEST_F(ScreenHub, TabletNoticesStartOneInputAndStopOnlyARunningOne)
{
    ClScreenMsgProc& m = model();
    // The fixture does not reset this flag, so the test starts from a known value.
    m.m_bTabletConnected.store(false);
    LogCapture::instance().mark();
    link().send(13, hubBody("tablet", "connected"));
    EXPECT_EQ(logCount("instance is NULL"), 1);
    // Without an overlay no input can start, and the flag must stay down. If it went up here, the
    // first "connected" with an overlay would be taken for a repeat and start nothing.
    EXPECT_FALSE(m.m_bTabletConnected.load());

    ClRecordingOverlay overlay;
    screen_test::stOverlayInPlace_t inPlace(overlay);
    struct stStep_t {
        const char* word;
        std::vector<std::string> calls;
        bool connected;
    };
    // The steps build on each other through the connected flag. "disconnected" at first finds
    // nothing running; "connected" starts the input once and its repeat does nothing;
    // "disconnected" stops it once; the last "connected" shows that it can start again after a
    // stop.
    const stStep_t steps[] = {
        {"disconnected", {}, false},
        {"connected", {"start input"}, true},
        {"connected", {}, true},
        {"disconnected", {"stop input"}, false},
        {"disconnected", {}, false},
        {"connected", {"start input"}, true},
    };
    for (const stStep_t& s : steps) {
        SCOPED_TRACE(s.word);
        // The overlay is kept for all steps because the input it started belongs to it; only its
        // list of calls is emptied.
        overlay.calls.clear();
        auto answer = link().send(13, hubBody("tablet", s.word));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        EXPECT_EQ(overlay.calls, s.calls);
        EXPECT_EQ(m.m_bTabletConnected.load(), s.connected);
    }
    // The overlay's start failed: the next "connected" tries again.
    m.m_bTabletConnected.store(false);
    overlay.calls.clear();
    link().send(13, hubBody("tablet", "connected"));
    EXPECT_EQ(overlay.calls, std::vector<std::string>{"start input"});

    LogCapture::instance().mark();
    // The words are compared with their case, and the empty string counts as a wrong word. All
    // three are logged with the body, yet the answer stays the normal one.
    for (const am::json::Json& value : {am::json::Json("Connected"), am::json::Json(""), am::json::Json(1)}) {
        auto answer = link().send(13, hubBody("tablet", value));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    }
    EXPECT_EQ(logCount(R"(Invalid parameter : {"dest": "screen", "src": "system", "tablet": 1})"), 1);
    // Counts the three lines by their common beginning, the one checked in full above included.
    EXPECT_EQ(logCount("Invalid parameter : ", true), 3);
    // The overlay ends with this test, so the flag must not claim a running input to whichever
    // test looks at it next.
    m.m_bTabletConnected.store(false);
}

// ---- handlers and the main thread ----

TEST_F(ScreenHub, TheHubIsAnsweredWhileTheModelThreadIsBusyAndEffectsKeepTheirOrder)
{
    ClScreenMsgProc& m = model();
    QSignalSpy scene(&m, &ClScreenMsgProc::stateChangedScene);
    // The model's thread (this one) is busy while the requests arrive from another thread.
    std::vector<std::chrono::milliseconds> rounds;
    // The second thread has a FakeHub of its own and leaves the shared one to this thread.
    // "rounds" is written only there and read only after the join, so it needs no lock.
    std::thread hub([&] {
        FakeHub second(kEndpoint, kPoll);
        for (const char* word : {"play selection", "finish screen", "state selectmedia comparison"}) {
            const auto start = std::chrono::steady_clock::now();
            auto answer = second.request(IPC_SYSTEM_SCREEN_REQ, am::json::dump(hubBody("screen", word)));
            rounds.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    start));
            EXPECT_TRUE(answer);
        }
    });
    // The join keeps the model's thread from running any event until all three requests are
    // answered. A handler that waited for the model would get no further here, and its request
    // would miss the time limit below.
    hub.join();
    for (const auto& round : rounds) {
        EXPECT_LT(round, 1000ms);
    }
    EXPECT_EQ(scene.count(), 0);  // nothing ran on the model's thread yet
    processEvents();
    // The three scenes arrive in the order the requests were sent. This is an ASSERT since the
    // lines below read entries 0 to 2.
    ASSERT_EQ(scene.count(), 3);
    EXPECT_EQ(scene.at(0).at(0).toString(), QStringLiteral("state_play_selection"));
    EXPECT_EQ(scene.at(1).at(0).toString(), QStringLiteral("state_end"));
    EXPECT_EQ(scene.at(2).at(0).toString(), QStringLiteral("state_selectmedia_comparison"));
}

// ---- the binding table ----

struct stPropertyRow_t {
    const char* name;
    const char* type;
    // Whether QML may assign the property; a row with false must stay read-only.
    bool writable;
    const char* notify;  // "" for none
};

// Rows are compared by index with the class's own properties, so they must stand in the order of
// the declarations. A property added in the middle of the class needs its row at the same place,
// or every row after it fails.
const stPropertyRow_t kProperties[] = {
    {"is_kd85", "bool", false, "changedSetting"},
    {"is_uhd", "bool", false, "changedSetting"},
    {"state_scene", "QString", true, "stateChangedScene"},
    {"state_zoom", "QString", true, "stateChangedZoom"},
    {"state_brightness_lamp", "bool", true, "changedSetting"},
    {"state_brightness_aperture", "int", true, "changedSetting"},
    {"state_brightness_antireflection", "bool", true, "changedSetting"},
    {"state_input", "QString", true, "changedSetting"},
    {"list_filepath", "QStringList", true, "changedSetting"},
    {"type_req_file", "QString", true, ""},
    {"list_delete", "QStringList", true, "changedSetting"},
    {"delete_files", "bool", true, ""},
    {"play_point", "QString", true, "changedSetting"},
    {"video_length", "int", true, "changedSetting"},
    {"filepath_play", "QString", true, "changedSetting"},
    {"datetime_play", "QString", true, "changedSetting"},
    {"type_req_datetime", "QString", true, ""},
    {"video_control", "QString", true, ""},
    {"state_movie_playback", "int", false, "changedSetting"},
    {"state_repeat", "int", false, "changedSetting"},
    {"size_play_file", "int", false, "changedSetting"},
    {"state_mount_sd", "int", true, "changedSetting"},
    {"state_mount_usb", "int", true, "changedSetting"},
    {"restore_state_input", "QString", true, "changedSetting"},
    {"video_playback_vol", "int", false, "changedSetting"},
    {"switch_input_state", "int", false, "changedSetting"},
    {"state_set2_S1_01", "QString", true, "changedSetting"},
    {"state_set2_S1_02", "QString", true, "changedSetting"},
    {"state_set2_S1_03", "QString", true, "changedSetting"},
    {"state_set2_S1_04", "QString", true, "changedSetting"},
    {"state_set2_S1_05", "QString", true, "changedSetting"},
    {"state_set2_S1_06", "int", true, "changedSetting"},
    {"state_set2_S1_07", "int", true, "changedSetting"},
    {"state_set2_S1_08", "QString", true, "changedSetting"},
    {"state_set2_S1_09", "QString", true, "changedSetting"},
    {"state_set2_S1_10", "QString", true, "changedSetting"},
    {"state_set2_S1_11", "QString", true, "changedSetting"},
    {"state_set2_S1_12", "QString", true, "changedSetting"},
    {"state_set2_S1_13", "QString", true, "changedSetting"},
    {"state_set2_S1_14", "QString", true, "changedSetting"},
    {"state_set2_S1_15", "QString", true, "changedSetting"},
    {"state_set2_S1_16", "bool", true, "changedSetting"},
    {"state_set2_S1_17", "bool", true, "changedSetting"},
    {"state_set2_S1_18", "bool", true, "changedSetting"},
    {"state_set2_S1_19", "QString", true, "changedSetting"},
    {"state_set2_S1_20", "QString", true, "changedSetting"},
    {"state_set2_S1_21", "QString", true, "changedSetting"},
    {"state_set2_S1_22", "QString", true, "changedSetting"},
    {"state_set2_S1_23", "QString", true, "changedSetting"},
    {"state_set2_S1_25", "QString", true, "changedSetting"},
    {"state_set2_S1_26", "QString", true, "changedSetting"},
    {"state_set2_S1_27_lock", "QString", true, "changedSetting"},
    {"state_set2_S1_28_wol", "QString", true, "changedSetting"},
    {"shutter_limit", "int", true, "changedSetting"},
    {"nd_filter", "int", true, "changedSetting"},
    {"state_switchcable", "bool", false, "changedSetting"},
    {"state_massstorage", "bool", false, "changedSetting"},
    {"state_uvc", "bool", false, "changedSetting"},
    {"state_internal_memory", "bool", false, "changedSetting"},
    {"state_memory_play_complete", "bool", true, "changedSetting"},
    {"state_set2_C1_1", "QString", true, "changedSetting"},
    {"state_set2_C1_2", "QString", true, "changedSetting"},
    {"state_set2_C1_3", "QString", true, "changedSetting"},
    {"state_set2_C1_4", "QString", true, "changedSetting"},
    {"state_set2_C1_5", "QList<int>", true, "changedSetting"},
    {"state_set2_C1_6", "int", true, "changedSetting"},
    {"state_set2_C1_7", "int", true, "changedSetting"},
    {"state_set2_N1_inet", "int", true, "changedSetting"},
    {"state_set2_N1_mac_address", "QString", false, "changedSetting"},
    {"state_set2_N1_ipaddress", "QString", true, "changedSetting"},
    {"state_set2_N1_netmask", "QString", true, "changedSetting"},
    {"state_set2_N1_gateway", "QString", true, "changedSetting"},
    {"state_set2_N1_dns1", "QString", true, "changedSetting"},
    {"state_set2_N1_dns2", "QString", true, "changedSetting"},
    {"state_set2_N1_hostname", "QString", true, "changedSetting"},
    {"write_settings", "bool", true, ""},
    {"state_set2_P1_3_kernel", "QString", true, "changedSetting"},
    {"state_set2_P1_3_lens", "QString", true, "changedSetting"},
    {"state_set2_P1_3_main", "QString", true, "changedSetting"},
    {"state_set2_P1_3_panel", "QString", true, "changedSetting"},
    {"state_set2_P1_3_rgb_en", "QString", true, "changedSetting"},
    {"state_set2_P1_3_hdbaset", "QString", true, "changedSetting"},
    {"product_name", "QString", false, "changedSetting"},
    {"serial_number", "QString", false, "changedSetting"},
    {"create_day", "QString", false, "changedSetting"},
    {"list_license", "QStringList", true, "changedSetting"},
    {"visible_debug", "bool", true, "changedSetting"},
    {"text_debug_log", "QString", true, "changedSetting"},
    {"zoom_pos", "int", false, "changedSetting"},
    {"zoom_state", "int", false, "changedSetting"},
    {"zoom_max", "int", false, "changedSetting"},
    {"current_record", "int", false, "changedSetting"},
    {"current_freeze", "int", false, "changedSetting"},
    {"current_rotation", "int", false, "changedSetting"},
    {"current_rotation_play", "int", false, "changedSetting"},
    {"current_microscope_state", "int", false, "changedSetting"},
    {"current_highlight_state", "int", false, "changedSetting"},
    {"current_mask_state", "int", false, "changedSetting"},
    {"current_comparepicture_state", "int", false, "changedSetting"},
    {"current_kitchentimer_state", "int", false, "changedSetting"},
    {"current_scroll_state", "int", false, "changedSetting"},
    {"current_menu_state", "int", false, "changedSetting"},
    {"current_menu_state2", "int", false, "changedSetting"},
    {"current_screen_state", "QML_SCREEN_NAME", false, "changedSetting"},
    {"manualfocus", "int", true, "changedSetting"},
    {"state_update", "int", false, "changedSetting"},
    {"initial_component", "QString", true, "changedSetting"},
    {"af_area", "QString", true, "changedSetting"},
    {"alert_message_list", "QStringList", true, "changedSetting"},
    {"update_scene_memorysave", "QString", false, "changedSetting"},
    {"update_scene_resolution", "QString", false, "changedSetting"},
    {"update_scene_aspectratio", "QString", false, "changedSetting"},
    {"update_scene_memoryplay", "QString", false, "changedSetting"},
    {"internal_memory_data", "int", false, "changedSetting"},
    {"state_set_microscope", "QString", true, "changedSetting"},
    {"state_set_highlight", "QString", true, "changedSetting"},
    {"state_set_mask", "QString", true, "changedSetting"},
    {"state_set_comparepicture", "QString", true, "changedSetting"},
    {"state_set_kitchentimer", "QString", true, "changedSetting"},
    {"state_set_scroll", "QString", true, "changedSetting"},
    {"state_set_selected_pen", "QString", true, "changedSetting"},
    {"state_set_pen1_color", "QString", true, "changedSetting"},
    {"state_set_pen2_color", "QString", true, "changedSetting"},
    {"state_set_pen1_thickness", "QString", true, "changedSetting"},
    {"state_set_pen2_thickness", "QString", true, "changedSetting"},
    {"state_set_size_of_eraser", "QString", true, "changedSetting"},
    {"state_set_icon_pressed_state", "bool", true, "changedSetting"},
    {"notisfy_load_end", "bool", true, "sigChangeMenuMode"},
    {"notisfy_record_state", "bool", true, "sigChangeMenuMode"},
    {"assistant_mode", "QString", true, "sigChangeMenuMode"},
    {"hidePenCursor", "int", true, "sigChangeMenuMode"},
    {"showAllIcon", "bool", true, "sigChangeMenuMode"},
    {"destination", "QString", true, "changedSetting"},
    {"use_tablet_enable", "bool", false, "changedSetting"},
    {"state_noise_reduction", "bool", true, "changedSetting"},
};

// Signals, then slots, then invokables, by method index from the class's first.
const char* const kMethods[] = {
    "sigChangeMenuMode()",
    "sigCommand(int,QString)",
    "sigSendChangeLanguage()",
    "sigSendListFilePath(QString,int,QString)",
    "sigSendImageDateTime(QString)",
    "sigSendUpdateScene(QString)",
    "changedSetting()",
    "sigLockedStateChanged(bool)",
    "sigLockPrint()",
    "sigLockCountReset()",
    "focusStateChanged(bool)",
    "brightnessStateChanged(int)",
    "stillCaptured(bool)",
    "operationRestricted()",
    "alertMessage()",
    "sigIconDisable()",
    "sigInitBrightnessState(int)",
    "stateChangedScene(QString)",
    "stateChangedZoom(QString)",
    "sigStartPollingAccessMemory()",
    "getKeyUp()",
    "getKeyDown()",
    "getKeyLeft()",
    "getKeyRight()",
    "getKeyEnter()",
    "getKeyMenu()",
    "getFilePath_update()",
    "sigAlertCheckEnd(QString,int)",
    "sigFilePathPlayAlert(QString,int)",
    "sigClosed()",
    "sigLoder()",
    "stopHighlight()",
    "stopMask()",
    "stopMicroscope()",
    "stopComparepicture()",
    "sigSdMoundChanged(int)",
    "sigUsbMoundChanged(int)",
    "sigCurrScreen()",
    "sigMoviePlaybackChanged(int)",
    "sigMenuDisplayChanged(int)",
    "sigChangedThumbailFromSystem()",
    "sigChangedCompareThumbailFromSystem()",
    "slotRecvChangeStateLive()",
    "slotRecvListFilePath(QVariant,QString)",
    "slotRecvImageDateTime(QVariant)",
    "slotLockCountReset()",
    "slotLockTimerTriggered()",
    "slotalertcheckend(QString,int)",
    "updateMenuState()",
    "updateMenuStateOnlyNotify()",
    "forceUpdateMenuStateOnlyNotify(bool)",
    "setCurrentScreenToC(QML_SCREEN_NAME)",
    "setZoomAction(QString)",
    "setAfAction()",
    "setBrightnessAdjustmentAction(QString)",
    "setCompareFiles(QStringList)",
    "unlockedScreen()",
    "thumbnail_alert_get(QString)",
    "set_show_thumbnail_device(QString)",
    "save_still()",
    "recordingStartAndStop()",
    "dcf_alert_analyze_start(QStringList)",
    "loder_signal()",
};

// One enumerator of QML_SCREEN_NAME with its number, which QML code sees as a plain value.
struct stScreenNumber_t {
    const char* key;
    int value;
};

// In the order of the enum. The numbers are written out because they are not the row index: 1 is
// followed by 4, then 6, 9 and 11. Inserting an enumerator without a fixed value would shift the
// ones behind it and show up here.
const stScreenNumber_t kScreenNumbers[] = {
    {"QML_SCENE", 0}, {"QML_SCENE_BRIGHTNESS", 1}, {"QML_SCENE_INPUT_SELECTMEDIA", 4},
    {"QML_SCENE_INPUT_SELECTMEDIA_SDVIDEO", 6}, {"QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER", 9},
    {"QML_SCENE_INPUT_SELECTMEDIA_COMPARISON", 11}, {"QML_SCENE_INPUT_SELECTMEDIA_SDCOMPARISON", 12},
    {"QML_SCENE_INPUT_SELECTMEDIA_USBCOMPARISON", 13}, {"QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU", 14},
    {"QML_SCENE_SETTING", 15}, {"QML_SCENE_SETTING_SYSTEM", 16}, {"QML_SCENE_SETTING_CAMERA", 17},
    {"QML_SCENE_SETTING_PRODUCTINFO", 18}, {"QML_SCENE_MENU_SETTING_OSD", 19}, {"QML_SCENE_TABLET_OSD_CAMERA", 20},
    {"QML_SCENE_TABLET_OSD_WHITEBOARD", 21}, {"QML_SCENE_TABLET_OSD_PLAYBACK_STILL", 22},
    {"QML_SCENE_TABLET_OSD_PLAYBACK_MOVIE", 23}, {"QML_SCENE_SETTING_SYSTEM_RESOLUTION", 24},
    {"QML_SCENE_SETTING_SYSTEM_ASPECTRATIO", 25}, {"QML_SCENE_SETTING_SYSTEM_FLICKER_MODE", 26},
    {"QML_SCENE_SETTING_SYSTEM_ND_FILTER", 27}, {"QML_SCENE_SETTING_SYSTEM_AUDIO_SWITCH", 28},
    {"QML_SCENE_SETTING_SYSTEM_SOUNDVOL", 29}, {"QML_SCENE_SETTING_SYSTEM_RECQUALITY", 30},
    {"QML_SCENE_SETTING_SYSTEM_RECCOMPRESSION", 31}, {"QML_SCENE_SETTING_SYSTEM_RECMODE", 32},
    {"QML_SCENE_SETTING_SYSTEM_TIMELAPSEINTERVAL", 33}, {"QML_SCENE_SETTING_SYSTEM_POWERSAVING", 34},
    {"QML_SCENE_SETTING_SYSTEM_LANGUAGE", 35}, {"QML_SCENE_SETTING_SYSTEM_INITIALIZE", 36},
    {"QML_SCENE_SETTING_SYSTEM_SDFORMAT", 37}, {"QML_SCENE_SETTING_SYSTEM_USBFORMAT", 38},
    {"QML_SCENE_SETTING_SYSTEM_ROTATION", 39}, {"QML_SCENE_SETTING_SYSTEM_MEMORY", 40},
    {"QML_SCENE_SETTING_SYSTEM_MEMORY_PLAY", 41}, {"QML_SCENE_SETTING_SYSTEM_AUTOSTART", 42},
    {"QML_SCENE_SETTING_SYSTEM_SAVEDESTINATION", 43}, {"QML_SCENE_SETTING_CAMERA_AF", 44},
    {"QML_SCENE_SETTING_CAMERA_DZOOM", 45}, {"QML_SCENE_SETTING_CAMERA_WHITEBALANCE", 46},
    {"QML_SCENE_SETTING_CAMERA_IMAGEMODE", 47}, {"QML_SCENE_SETTING_CAMERA_MASK", 48},
    {"QML_SCENE_SETTING_CAMERA_CONTOURCORRECT", 49}, {"QML_SCENE_SETTING_CAMERA_CONTRAST", 50},
    {"QML_SCENE_SETTING_CAMERA_ANTIREFLECTION", 51}, {"QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT", 52},
    {"QML_SCENE_SETTING_CAMERA_SUPPORT_MICROSCOPE_MENU", 53}, {"QML_SCENE_SETTING_PRODUCTINFO_CAMERA", 54},
    {"QML_SCENE_SETTING_PRODUCTINFO_LICENSE", 55}, {"QML_SCENE_END", 56}, {"QML_SCENE_SETTING_SYSTEM_FLICKER", 57},
    {"QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", 58}, {"QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON", 59},
    {"QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER", 60}, {"QML_SCENE_DESTINATION", 61},
    {"QML_SCENE_MENU_SETTING_OSD_DUMMY", 62}, {"QML_SCENE_MSG_RGB", 63}, {"QML_SCENE_MSG_MASSSTORAGE", 64},
    {"QML_SCENE_MSG_INITIALIZE_SUCCESS", 65}, {"QML_SCENE_MSG_INITIALIZE_FAILURE", 66},
    {"QML_SCENE_MSG_SDFORMAT_SUCCESS", 67}, {"QML_SCENE_MSG_SDFORMAT_FAILURE", 68},
    {"QML_SCENE_MSG_USBFORMAT_SUCCESS", 69}, {"QML_SCENE_MSG_USBFORMAT_FAILURE", 70},
    {"QML_SCENE_MSG_REC_FAILURE", 71}, {"QML_SCENE_MSG_REC_FAILURE_FULL", 72}, {"QML_SCENE_MSG_SAVE_FAILURE", 73},
    {"QML_SCENE_MSG_REC_FAILURE_SD_UNPLUG", 74}, {"QML_SCENE_MSG_REC_FAILURE_CHANGE_SETTING", 75},
    {"QML_SCENE_MSG_CAP_FAILURE", 76}, {"QML_SCENE_SETTING_CAMERA_NOISE_REDUCTION", 77}, {"QML_SCREEN_NUM_MAX", 78},
};

// Checks what QML can see of the model: names, types, write access, notify signals, methods and
// screen numbers. QML finds these by name at run time, so a renamed property would not fail the
// C++ build but does fail here. It needs no hub and therefore does not use the fixture.
TEST(ScreenBinding, TheMetaObjectIsTheBindingTable)
{
    const QMetaObject* meta = model().metaObject();
    // The offset leaves out the properties inherited from QObject. The count is an ASSERT because
    // the loop reads table and class by the same index.
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), static_cast<int>(std::size(kProperties)));
    for (int i = 0; i < static_cast<int>(std::size(kProperties)); ++i) {
        const stPropertyRow_t& row = kProperties[i];
        const QMetaProperty p = meta->property(meta->propertyOffset() + i);
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(p.name(), row.name);
        EXPECT_STREQ(p.typeName(), row.type);
        EXPECT_EQ(p.isWritable(), row.writable);
        // Compares the bare name of the notify signal, without its parameters:
        // "stateChangedScene", not "stateChangedScene(QString)". A property without one yields an
        // empty string, as rows such as "type_req_file" expect.
        EXPECT_EQ(p.hasNotifySignal() ? std::string(p.notifySignal().name().constData()) : std::string(), row.notify);
        EXPECT_TRUE(p.isReadable() && p.isDesignable() && p.isScriptable() && p.isStored());
        EXPECT_FALSE(p.isConstant() || p.isFinal() || p.isResettable() || p.isUser());
    }

    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), static_cast<int>(std::size(kMethods)));
    for (int i = 0; i < static_cast<int>(std::size(kMethods)); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        SCOPED_TRACE(kMethods[i]);
        EXPECT_EQ(method.methodSignature().toStdString(), kMethods[i]);
        EXPECT_EQ(method.access(), QMetaMethod::Public);
        // The bounds follow the table of methods: indexes 0 to 41 are signals, 42 to 47 slots, and
        // the rest invokable methods. A new signal moves both bounds up by one, a new slot only
        // the second.
        const QMetaMethod::MethodType kind =
            i < 42 ? QMetaMethod::Signal : i < 48 ? QMetaMethod::Slot : QMetaMethod::Method;
        EXPECT_EQ(method.methodType(), kind);
    }

    const QMetaEnum screens = QMetaEnum::fromType<ClScreenMsgProc::QML_SCREEN_NAME>();
    ASSERT_EQ(screens.keyCount(), static_cast<int>(std::size(kScreenNumbers)));
    for (int i = 0; i < screens.keyCount(); ++i) {
        EXPECT_STREQ(screens.key(i), kScreenNumbers[i].key);
        EXPECT_EQ(screens.value(i), kScreenNumbers[i].value);
    }

    // The product checks and the constant reads.
    ClScreenMsgProc& m = model();
    // Read by name through the meta object, the way QML does it, so the getter behind the name is
    // tested along with the table.
    EXPECT_FALSE(m.property("is_kd85").toBool());
    EXPECT_TRUE(m.property("is_uhd").toBool());
    EXPECT_EQ(m.property("state_set2_S1_19").toString(), QStringLiteral("0000-00-00 00:00:00"));
    EXPECT_FALSE(m.property("state_set2_S1_17").toBool());
    EXPECT_TRUE(m.property("showAllIcon").toBool());
    EXPECT_EQ(m.property("update_scene_memoryplay").toString(), QStringLiteral("MemoryPlay"));
}

// ---- the announcement: last, since it starts the process's one poller ----

TEST_F(ScreenHub, ZAnnouncementAppliesTheLanguageAndStartsThePollerOnce)
{
    ClScreenMsgProc& m = model();
    // Setting the words sends an "update", so both values reach the model's settings here, while
    // the language in use must wait for the announcement.
    link().setWords([](stAllSettingValue_t& b) {
        b.iLanguageState = 2;
        b.iResolutionState = 1;
    });
    const QString letter = m.languageLetter();  // the resource file's letter, in lower case
    // If the letter were "d" already, the later check could not tell whether the announcement
    // applied the language.
    ASSERT_NE(letter, QStringLiteral("d"));
    EXPECT_EQ(m.get_S1_15(), QStringLiteral("D"));  // "update" copied, the language stays
    EXPECT_EQ(m.get_S1_01(), QStringLiteral("HD"));

    // Words the announcement does not know: nothing copied, nothing queued.
    link().block.iResolutionState = 2;
    // The file is written by hand because setWords would send an "update", and the model would
    // copy the new resolution too early.
    std::string bytes(4096, '\0');
    std::memcpy(bytes.data(), &link().block, sizeof(link().block));
    ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", bytes));
    for (const am::json::Json& value : {am::json::Json("Already"), am::json::Json(1)}) {
        auto answer = link().send(IPC_SYSTEM_SHARED_MEMORY, hubBody("shared memory", value));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    }
    processEvents(150);  // no poller yet
    // The file has said 2 since the write above, and the model still shows the text for 1. Neither
    // unknown word copied it, and no poller picked it up while events ran.
    EXPECT_EQ(m.get_S1_01(), QStringLiteral("HD"));
    EXPECT_EQ(m.languageLetter(), letter);

    LogCapture::instance().mark();
    auto answer = link().send(IPC_SYSTEM_SHARED_MEMORY, hubBody("shared memory", "already"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    // The exact word "already" now does three things at once: it copies the block, so that
    // resolution 2 shows as "UHD", it applies language 2 as "d", and it starts the poller.
    EXPECT_EQ(m.get_S1_01(), QStringLiteral("UHD"));
    EXPECT_EQ(m.languageLetter(), QStringLiteral("d"));
    EXPECT_EQ(logCount("slotUpdateLoopTimer"), 1);

    // The poller carries block changes into the model within 100 ms.
    link().block.iResolutionState = 3;
    std::memcpy(bytes.data(), &link().block, sizeof(link().block));
    ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", bytes));
    const auto written = std::chrono::steady_clock::now();
    EXPECT_TRUE(am::testkit::waitUntil([&] { return m.get_S1_01() == QLatin1String("UXGA"); }, 1000ms));
    // The wait allows a full second so that a slow poller is reported by this limit and not as a
    // change that never came. The clock starts after the file is written, so the write does not
    // count.
    EXPECT_LE(std::chrono::steady_clock::now() - written, 100ms);

    QSignalSpy changed(&m, &ClScreenMsgProc::sigSendChangeLanguage);
    link().send(IPC_SYSTEM_SHARED_MEMORY, hubBody("shared memory", "already"));
    EXPECT_EQ(changed.count(), 1);  // the language applied again
    // The mark was set before the first "already", so this covers both announcements: the first
    // started the timer, and the second found it running and only applied the language again.
    EXPECT_EQ(logCount("polling timer has already active"), 1);
}

}  // namespace
