// Screen model setters with the service object in this process: QML writes and calls, the messages the hub takes at its polls on 2003, the overlay's calls, media files in the sandbox.
#include "screen_pictures.h"
#include "screen_test_support.h"

#include "ClQmlApplicationEngine.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::json::Json;
using am::testkit::FakeHub;
using screen_test::ClRecordingOverlay;
using screen_test::kEndpoint;
using screen_test::kPoll;
using screen_test::model;
using screen_test::processEvents;
using screen_test::sandbox;
using screen_test::screenBody;

// One QML object that writes the model's properties and calls its invokables by name.
class QmlPort {
public:
    QmlPort()
    {
        // The type must be registered before the component is compiled, since the import of
        // zuvo.ScreenMsgProc is resolved then.
        ClQmlApplicationEngine::registerModel();
        QQmlComponent component(&m_engine);
        // The bracket access takes the property name at run time, so one small object serves all
        // the tables. In call, apply spreads the argument list, so an invokable sees separate
        // arguments and not one array.
        component.setData(R"(
            import QtQml 2.0
            import zuvo.ScreenMsgProc 1.0
            QtObject {
                function write(name, value) { ScreenMsgProc[name] = value }
                function read(name) { return ScreenMsgProc[name] }
                function call(name, args) { return ScreenMsgProc[name].apply(ScreenMsgProc, args) }
            })",
                          QUrl());
        m_object.reset(component.create());
        // A compile error leaves the object null. ADD_FAILURE is used because the fatal ASSERT
        // macros return from the function and cannot stand in a constructor; the error text is the
        // quickest hint to a missing import or a syntax slip.
        if (!m_object) {
            ADD_FAILURE() << component.errorString().toStdString();
        }
    }
    // The value passes through the JavaScript assignment, so it meets the same conversion to the
    // property's type as a write from a real screen. Functions declared in QML take and return
    // QVariant, which is why the name is wrapped as well.
    void write(const char* name, const QVariant& value)
    {
        QMetaObject::invokeMethod(m_object.get(), "write", Q_ARG(QVariant, QString::fromLatin1(name)),
                                  Q_ARG(QVariant, value));
    }
    // Goes through the property's reader as QML sees it, so a test that writes with write() and
    // reads here covers both directions of the binding.
    QVariant read(const char* name)
    {
        QVariant value;
        QMetaObject::invokeMethod(m_object.get(), "read", Q_RETURN_ARG(QVariant, value),
                                  Q_ARG(QVariant, QString::fromLatin1(name)));
        return value;
    }
    // The list becomes a JavaScript array for apply. A method that takes one list therefore needs
    // a list inside the list, as the setCompareFiles rows do with {QStringList{...}}.
    QVariant call(const char* name, const QVariantList& arguments = {})
    {
        QVariant value;
        QMetaObject::invokeMethod(m_object.get(), "call", Q_RETURN_ARG(QVariant, value),
                                  Q_ARG(QVariant, QString::fromLatin1(name)), Q_ARG(QVariant, arguments));
        // A QML function can hand its result back as a QJSValue inside the variant; it is
        // unwrapped so that the caller gets a plain value in both cases.
        return value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    }

private:
    // Declared before m_object on purpose: members are destroyed in reverse order, so the object
    // goes before the engine that it runs in.
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_object;
};

// A message a row expects: its id and body; an indented body must also be Qt's exact text.
struct stSent_t {
    int id;
    Json body;
    bool indented = false;
};

// Rows made with this are compared as parsed JSON, so spacing and member order in the text do not
// matter. Those made with indented() below must match character for character as well.
stSent_t sent(int id, const char* member, const Json& value) { return {id, screenBody(member, value), false}; }
stSent_t indented(int id, const char* member, const Json& value) { return {id, screenBody(member, value), true}; }

std::string qtText(const Json& body)
{
    // toJson without an argument writes the indented format, so the line breaks and spacing are
    // Qt's own. The compact or other form that dump produces does not matter, as it is parsed
    // again first.
    return QJsonDocument::fromJson(QByteArray::fromStdString(am::json::dump(body))).toJson().toStdString();
}

// One case of a setter table: the settings block it starts from, the write or call, the
// messages sent, what the model holds afterwards and how many changedSetting follow.
struct stRow_t {
    // The constructor lets the rows be written as plain braces with the block function left out at
    // the end. A row without one starts from a settings block of zeros.
    stRow_t(std::string what_, std::function<void()> act_, std::vector<stSent_t> messages_,
            std::function<void()> check_, int changed_, std::function<void(stAllSettingValue_t&)> block_ = nullptr)
        : what(std::move(what_)), act(std::move(act_)), messages(std::move(messages_)), check(std::move(check_)),
          changed(changed_), block(std::move(block_))
    {
    }
    std::string what;
    std::function<void()> act;
    // In the order of emission. An empty list is a check too: it demands that the act sends
    // nothing.
    std::vector<stSent_t> messages;
    // May be null. It runs after the messages and notifications have been compared, and before the
    // next row marks the log again, so a log count made in it covers this row's act.
    std::function<void()> check;
    // An exact number, not a minimum. Zero marks a write that is sent to the hub but leaves the
    // screens without a refresh.
    int changed;
    // Presets the model where the write would store 0. In the flicker Auto row the state starts at
    // 2, so reading Auto afterwards proves that 0 was stored; from a zeroed block it would read
    // Auto without any write.
    std::function<void(stAllSettingValue_t&)> block;
};

// The service object, the hub's socket and the QML object, made once for the program (the
// user interface's ready step happens once per process); its splash message is taken here.
class ScreenHubEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Builds the model first, so that the service, the QML object and the ready step below
        // work on one that exists.
        model();
        service = std::make_unique<screen_test::ScreenServiceInProcess>();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        // The hub's first poll has to succeed before anything is sent; a failure ends the setup
        // here and not in some later table.
        ASSERT_TRUE(hub->poll());
        qml = std::make_unique<QmlPort>();
        // The ready step queues one message with id 150. It is drained here because runTable
        // compares the whole queue, and a leftover would show up as an extra first message in the
        // first table.
        model().slotRecvChangeStateLive();
        const auto splash = am::testkit::drainQueue(kEndpoint, kPoll);
        ASSERT_EQ(splash.size(), 1u);
        EXPECT_EQ(splash[0].id, 150);
        writeMedia();
    }
    void TearDown() override
    {
        // The reverse of the order of creation: the QML object goes first, then the hub's socket
        // and last the service. This runs after the last test but before static objects are
        // destroyed.
        qml.reset();
        hub.reset();
        service.reset();
    }
    static void writeMedia();

    std::unique_ptr<screen_test::ScreenServiceInProcess> service;
    std::unique_ptr<FakeHub> hub;
    std::unique_ptr<QmlPort> qml;
};

// GoogleTest owns the environment from here on and deletes it, so it must not be deleted by this
// program. The call returns the base type, hence the cast. Being a global's initialiser, it
// registers the environment before the tests run.
ScreenHubEnvironment* const g_environment =
    static_cast<ScreenHubEnvironment*>(::testing::AddGlobalTestEnvironment(new ScreenHubEnvironment));

class ScreenSetters : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        // The model is shared by all the tests in this program. A zeroed block removes the
        // settings that the previous test left; state kept outside the block, such as the scene,
        // has to be restored by the test that changes it.
        apply(stAllSettingValue_t{});
        am::testkit::LogCapture::instance().mark();
    }

    // A block equal to the one the model holds raises no changedSetting. TheMaskIsStoredInTheCopy
    // relies on this to find out what a setter has stored.
    static void apply(const stAllSettingValue_t& block) { model().updateSettingValue(&block); }

    static std::function<void()> write(const char* property, const QVariant& value)
    {
        // Returns a closure, because the table is built in full before its first row runs; writing
        // here would send the messages during construction. The name is captured as a pointer, so
        // pass a literal. The value is copied.
        return [property, value] { qml()->write(property, value); };
    }
    static std::function<void()> call(const char* method, const QVariantList& arguments = {})
    {
        // Deferred like write(). The method's return value is dropped, so a row can check a call
        // by its messages, its notifications and its check function.
        return [method, arguments] { qml()->call(method, arguments); };
    }
    static std::function<void()> reads(const char* property, const QVariant& value)
    {
        // Both sides are compared as text, so one helper serves booleans, numbers and strings:
        // true becomes "true" and 7 becomes "7". A mismatch is recorded and the table goes on.
        return [property, value] {
            EXPECT_EQ(qml()->read(property).toString().toStdString(), value.toString().toStdString()) << property;
        };
    }

    // Runs the rows, then takes every queued message at the hub's polls: the hub gets what the
    // rows sent, in order, byte for byte.
    void runTable(const std::vector<stRow_t>& rows)
    {
        ClScreenMsgProc& m = model();
        // A copy of what the hub's queue should hold, built from the emitted signals. It is
        // compared with the real queue once, after the last row.
        std::vector<std::pair<int, std::string>> all;
        for (const stRow_t& row : rows) {
            SCOPED_TRACE(row.what);
            // A fresh zeroed block for each row, so that a setting stored by one row does not
            // decide the next. Add a block function to a row that needs another start.
            stAllSettingValue_t block{};
            if (row.block) {
                row.block(block);
            }
            apply(block);
            // The spies are made after apply(), because the refresh can itself emit
            // changedSetting. Made earlier, they would add the row's preparation to its expected
            // count.
            QSignalSpy commands(&m, &ClScreenMsgProc::sigCommand);
            QSignalSpy changed(&m, &ClScreenMsgProc::changedSetting);
            am::testkit::LogCapture::instance().mark();
            row.act();
            processEvents(0);
            // Has to be fatal: the loop indexes row.messages by the number of signals, and a
            // surplus signal would read past the end of the vector.
            ASSERT_EQ(commands.count(), static_cast<int>(row.messages.size()));
            for (int i = 0; i < commands.count(); ++i) {
                const int id = commands.at(i).at(0).toInt();
                const std::string text = commands.at(i).at(1).toString().toStdString();
                EXPECT_EQ(id, row.messages[i].id);
                // The parsed comparison comes first and prints the text on failure. The exact text
                // is looked at just for rows that ask for it, since it depends on Qt's layout.
                EXPECT_EQ(am::json::parse(text), row.messages[i].body) << text;
                if (row.messages[i].indented) {
                    EXPECT_EQ(text, qtText(row.messages[i].body));
                }
                // Contour, contrast and brightness replace their queued predecessor.
                if (id == 126 || id == 127 || id == 133) {
                    // Erasing and then appending moves the message to the end of the list, as the
                    // queue does. In the pens table the rows "up", "down" and "left" each emit a
                    // 133, but a single 133 with "default" remains for the hub.
                    all.erase(std::remove_if(all.begin(), all.end(), [id](const auto& m) { return m.first == id; }),
                              all.end());
                }
                all.emplace_back(id, text);
            }
            EXPECT_EQ(changed.count(), row.changed);
            if (row.check) {
                // Called after the spies have been read, so the reads and scene changes that a
                // check makes cannot disturb the counts above.
                row.check();
            }
        }
        // Drained after the last row and not row by row. Taking each message at once would leave
        // nothing in the queue to be replaced, and the order across rows would go untested.
        std::vector<std::pair<int, std::string>> taken;
        for (const stIPCHEADER_t& record : am::testkit::drainQueue(kEndpoint, kPoll)) {
            taken.emplace_back(record.id, am::testkit::recordText(record));
        }
        EXPECT_EQ(taken, all);
    }

    // A borrowed pointer: the environment keeps ownership, and it is valid from its SetUp to its
    // TearDown. Do not store it in a global of your own.
    static FakeHub* hub() { return g_environment->hub.get(); }
    static QmlPort* qml() { return g_environment->qml.get(); }
};

void ScreenHubEnvironment::writeMedia()
{
    using namespace screen_pictures;
    // The size is what the play tests look at. 4000 x 3000 is the largest picture that plays; 4001
    // wide or 3001 high gives alert 1. Both byte orders appear, so the reader is tried on each.
    auto exif = [](bool big, uint32_t width, uint32_t height) {
        stExifPicture_t picture;
        picture.bigEndian = big;
        picture.width = width;
        picture.height = height;
        return exifPicture(picture);
    };
    // A picture without Exif data: its size has to come from the JPEG frame. At 4001 wide it is
    // refused like its Exif counterpart IMAG0002.
    stJfifPicture_t wide;
    wide.width = 4001;
    wide.height = 3000;
    // These files are shared by the tests below, so a test that deletes files writes its own.
    // MOV_0003.THM needs the MP4 beside it because a movie is chosen by its thumbnail. IMAG0009 is
    // empty on purpose: it exists but cannot be played. The same file name is present on the card
    // and on the USB memory, which shows that the two are told apart by path.
    const struct {
        const char* path;
        std::string bytes;
    } files[] = {
        {"/run/sd/DCIM/100_ZUVO/IMAG0001.JPG", exif(false, 4000, 3000)},
        {"/run/sd/DCIM/100_ZUVO/IMAG0002.JPG", exif(false, 4001, 3000)},
        {"/run/sd/DCIM/100_ZUVO/IMAG0003.JPG", exif(true, 4000, 3001)},
        {"/run/sd/DCIM/100_ZUVO/IMAG0004.JPG", jfifPicture(wide)},
        {"/run/sd/DCIM/100_ZUVO/IMAG0005.JPEG", exif(true, 4000, 3000)},
        {"/run/sd/DCIM/100_ZUVO/IMAG0009.JPG", ""},
        {"/run/sd/DCIM/100_ZUVO/MOV_0003.THM", exif(false, 160, 120)},
        {"/run/sd/DCIM/100_ZUVO/MOV_0003.MP4", "movie"},
        {"/run/sd/PRIVATE/PICT0042.jpeg", exif(false, 640, 480)},
        {"/run/sd/misc/notes.txt", "notes"},
        {"/run/usb/DCIM/100_ZUVO/IMAG0001.JPG", exif(false, 4000, 3000)},
        {"/run/usb/PHOTOS/ABCD0007.JPG", exif(true, 640, 480)},
        {"/run/usb/Fotos \xc3\xa9t\xc3\xa9/ABCD0008.JPG", exif(false, 640, 480)},
    };
    for (const auto& file : files) {
        // The ASSERT returns from this function alone, so a failed write skips the remaining
        // files; the streamed path tells which one it was.
        ASSERT_TRUE(sandbox().writeFile(file.path, file.bytes)) << file.path;
    }
}


using M = ClScreenMsgProc;

// ---- settings menu ----

TEST_F(ScreenSetters, TheSettingsMenuSendsItsCodesAndShowsThemAtOnce)
{
    // Texts are matched exactly. Auto lock "ON" sends "on", but "on" sends "off". An unknown
    // resolution such as "hd" is sent as written and stored as 0, so a state of 2 reads Auto
    // afterwards. An unknown audio source gets code 1, the same as Mic. The two volumes are sent
    // without being stored: they still read 0 and nothing is notified.
    ClScreenMsgProc& m = model();
    // The clock text needs at least six parts. "2024.1.5.9.3.0" is padded to 2024-01-05T09:03:00
    // with +09:00 appended, five parts are refused with a log line, and a seventh is dropped. The
    // parts are not checked for digits: "24.a.b.c.d.e" is padded to 0024-0a-0bT0c:0d:0e. The
    // factory reset is sent for false as well as true, and the nd filter inserts for 2 and ejects
    // for 3 and 7.
    const std::vector<stRow_t> rows = {
        {"resolution Auto", write("state_set2_S1_01", "Auto"), {sent(101, "resolution", "auto")},
         reads("state_set2_S1_01", "Auto"), 1},
        {"resolution UXGA", write("state_set2_S1_01", "UXGA"), {sent(101, "resolution", "uxga")},
         reads("state_set2_S1_01", "UXGA"), 1},
        {"resolution hd stores 0", write("state_set2_S1_01", "hd"), {sent(101, "resolution", "hd")},
         reads("state_set2_S1_01", "Auto"), 1,
         [](auto& s) { s.iResolutionState = 2; }},
        {"aspect Full", write("state_set2_S1_02", "Full"), {sent(102, "aspect ratio", 1)},
         reads("state_set2_S1_02", "Full"), 1},
        {"flicker Auto", write("state_set2_S1_03", "Auto"), {sent(103, "flicker mode", 0)},
         reads("state_set2_S1_03", "Auto"), 1, [](auto& s) { s.iFlickerState = 2; }},
        {"flicker auto", write("state_set2_S1_03", "auto"), {sent(103, "flicker mode", 0)}, nullptr, 1},
        {"flicker OFF", write("state_set2_S1_03", "OFF"), {sent(103, "flicker mode", 3)},
         reads("state_set2_S1_03", "OFF"), 1},
        {"usb mode", write("state_set2_S1_04", "MassStorage"), {sent(104, "usb mode", 1)},
         reads("state_set2_S1_04", "MassStorage"), 1},
        {"audio Mic", write("state_set2_S1_05", "Mic"), {sent(105, "audio switching", 1)},
         reads("state_set2_S1_05", "Mic"), 1},
        {"audio unknown", write("state_set2_S1_05", "Radio"), {sent(105, "audio switching", 1)}, nullptr, 1},
        {"audio Built-in", write("state_set2_S1_05", "Built-in"), {sent(105, "audio switching", 0)},
         reads("state_set2_S1_05", "Built-in"), 1, [](auto& s) { s.iSoundSwitchState = 4; }},
        {"audio Line", write("state_set2_S1_05", "Line"), {sent(105, "audio switching", 4)}, nullptr, 1},
        {"audio volume", write("state_set2_S1_06", 7), {sent(106, "audio volume", 7)},
         reads("state_set2_S1_06", 0), 0},
        {"sound volume", write("state_set2_S1_07", 3), {sent(107, "sound volume", 3)},
         reads("state_set2_S1_07", 0), 0},
        {"quality", write("state_set2_S1_09", "RecQuality5"), {sent(108, "recording quality", 4)},
         reads("state_set2_S1_09", "RecQuality5"), 1},
        {"compression", write("state_set2_S1_10", "H264"), {sent(109, "compression method", 1)},
         reads("state_set2_S1_10", "H264"), 1},
        {"recording mode", write("state_set2_S1_11", "TimelapseRec"), {sent(110, "recording mode", 1)},
         reads("state_set2_S1_11", "TimelapseRec"), 1},
        {"timelapse", write("state_set2_S1_12", "06h"), {sent(111, "timelapse time", 5)},
         reads("state_set2_S1_12", "06h"), 1},
        {"backlight", write("state_set2_S1_13", "30s"), {sent(112, "backlight off time", 1)},
         reads("state_set2_S1_13", "30s"), 1},
        {"power saving", write("state_set2_S1_14", "03h"), {sent(113, "power saving mode", 4)},
         reads("state_set2_S1_14", "03h"), 1},
        {"language A", write("state_set2_S1_15", "A"), {sent(114, "language settings", 0)},
         [&] { EXPECT_EQ(m.languageLetter().toStdString(), "a"); }, 0, [](auto& s) { s.iLanguageState = 2; }},
        {"language J", write("state_set2_S1_15", "J"), {sent(114, "language settings", 1)},
         reads("state_set2_S1_15", "J"), 0},
        {"language null", [&] { m.set_S1_15(QString()); }, {}, reads("state_set2_S1_15", "E"), 0,
         [](auto& s) { s.iLanguageState = 1; }},
        {"factory value false", write("state_set2_S1_16", false), {sent(115, "factory value", "action")}, nullptr, 1},
        {"factory value true", write("state_set2_S1_16", true), {sent(115, "factory value", "action")}, nullptr, 1},
        {"clock", write("state_set2_S1_19", "2024.1.5.9.3.0"), {sent(118, "datetime", "2024-01-05T09:03:00+09:00")},
         nullptr, 1},
        {"clock of five parts", write("state_set2_S1_19", "2024.1.5.9.3"), {},
         [] { EXPECT_EQ(screen_test::logCount("Invalid parameter"), 1); }, 0},
        {"clock of seven parts", write("state_set2_S1_19", "2025.12.31.23.59.58.7"),
         {sent(118, "datetime", "2025-12-31T23:59:58+09:00")}, nullptr, 1},
        {"clock as written", write("state_set2_S1_19", "24.a.b.c.d.e"), {sent(118, "datetime", "0024-0a-0bT0c:0d:0e+09:00")},
         nullptr, 1},
        {"rotation", write("state_set2_S1_20", "Rotation180"), {sent(119, "rotation angle", 1)},
         reads("state_set2_S1_20", "Rotation180"), 1},
        {"freeze", write("state_set2_S1_21", "Freeze2"), {sent(120, "image at freeze", 1)},
         reads("state_set2_S1_21", "Freeze2"), 1},
        {"capture Save", write("state_set2_S1_22", "Save"), {sent(130, "still capture", 1)}, nullptr, 1},
        {"capture Play", write("state_set2_S1_22", "Play"), {sent(130, "play media", "memory still")},
         [] { EXPECT_EQ(screen_test::logCount("Play a still image from memory"), 1); }, 1},
        {"capture Other sends nothing", write("state_set2_S1_22", "Other"), {}, nullptr, 1},
        {"hdcp Incompatible", write("state_set2_S1_23", "Incompatible"), {sent(138, "hdcp", 1)},
         reads("state_set2_S1_23", "Incompatible"), 1},
        {"hdcp Compatible", write("state_set2_S1_23", "Compatible"), {sent(138, "hdcp", 0)},
         reads("state_set2_S1_23", "Compatible"), 1, [](auto& s) { s.iHdcpSupport = 1; }},
        {"auto power on", write("state_set2_S1_25", "ON"), {sent(139, "auto power on", 1)},
         reads("state_set2_S1_25", "ON"), 1},
        {"save destination", write("state_set2_S1_26", "SaveUSB"), {sent(142, "save destination", 1)},
         reads("state_set2_S1_26", "SaveUSB"), 1},
        {"auto lock ON", write("state_set2_S1_27_lock", "ON"), {sent(151, "auto lock", "on")},
         reads("state_set2_S1_27_lock", "OFF"), 0},
        {"auto lock on", write("state_set2_S1_27_lock", "on"), {sent(151, "auto lock", "off")}, nullptr, 0},
        {"wol ON", write("state_set2_S1_28_wol", "ON"), {sent(153, "wol setting", "on")}, nullptr, 0},
        {"shutter limit", write("shutter_limit", 7), {sent(140, "shutter limit", 7)}, reads("shutter_limit", 7), 1},
        {"nd filter 2", write("nd_filter", 2), {sent(141, "nd filter", "insert")}, reads("nd_filter", 2), 1},
        {"nd filter 3", write("nd_filter", 3), {sent(141, "nd filter", "eject")}, reads("nd_filter", 3), 1},
        {"nd filter 7", write("nd_filter", 7), {sent(141, "nd filter", "eject")}, reads("nd_filter", 7), 1},
        {"S1_08 is ignored", write("state_set2_S1_08", "x"), {}, nullptr, 0},
    };
    runTable(rows);
    // The language rows change a model that outlives this test, so it is put back to E. The events
    // are run here so that nothing from the change is delivered during the next test.
    m.changeLanguage(QStringLiteral("E"));
    processEvents();
}

TEST_F(ScreenSetters, AFormatRequestFreezesTheSceneUntilTheHubAnswers)
{
    ClScreenMsgProc& m = model();
    // Has to come before the table: once a format has been requested, a scene write is ignored,
    // and the second row needs a known scene to read back.
    m.set_state_scene(QStringLiteral("state_setting"));
    // The freeze lasts from row to row, although runTable applies a new settings block before each
    // of them; a settings refresh does not end it. The argument of the format property is not
    // looked at: false requests a format just as true does.
    const std::vector<stRow_t> rows = {
        {"sd format", write("state_set2_S1_17", false), {sent(116, "sd format", "action")}, nullptr, 1},
        {"a scene written meanwhile", write("state_scene", "state_input"), {},
         reads("state_scene", "state_setting"), 0},
        {"usb format", write("state_set2_S1_18", true), {sent(117, "usb format", "action")}, nullptr, 1},
    };
    runTable(rows);
    // Ends the freeze. The write that follows is the one the second row saw ignored, so its
    // success shows that the freeze alone had held it back.
    m.set_format_running(false);  // the hub's status notification with the result
    qml()->write("state_scene", "state_input");
    EXPECT_EQ(m.get_state_scene().toStdString(), "state_input");
}

// ---- camera adjustments and the lock ----

TEST_F(ScreenSetters, CameraAdjustmentsAndTheEndOfAMemoryPlayback)
{
    // Sent and stored are separate matters here. White balance and image mode go to the hub, yet
    // still read Auto and Normal with no notification. An unknown white balance is sent as 0. The
    // mask needs four numbers: three are refused with a log line, and of five the last is dropped.
    // Digital zoom accepts "ON" exactly; "on" turns it off, shown from a state of 1. Writing false
    // to the playback-complete property sends nothing.
    const std::vector<stRow_t> rows = {
        {"digital zoom ON", write("state_set2_C1_2", "ON"), {sent(122, "digital zoom", 1)},
         reads("state_set2_C1_2", "ON"), 1},
        {"digital zoom on", write("state_set2_C1_2", "on"), {sent(122, "digital zoom", 0)},
         reads("state_set2_C1_2", "OFF"), 1, [](auto& s) { s.iDigitalzoomModeState = 1; }},
        {"white balance", write("state_set2_C1_3", "Outdoor"), {sent(123, "white balance", 3)},
         reads("state_set2_C1_3", "Auto"), 0},
        {"white balance unknown", write("state_set2_C1_3", "Sunset"), {sent(123, "white balance", 0)}, nullptr, 0},
        {"image mode WB", write("state_set2_C1_4", "WB"), {sent(124, "image mode", 3)},
         reads("state_set2_C1_4", "Normal"), 0},
        {"mask of four", write("state_set2_C1_5", QVariantList{10, 20, 30, 40}), {sent(125, "image mask", {10, 20, 30, 40})},
         nullptr, 1},
        {"mask of three", write("state_set2_C1_5", QVariantList{10, 20, 30}), {},
         [] { EXPECT_EQ(screen_test::logCount("Invalid parameter"), 1); }, 0},
        {"mask of five", write("state_set2_C1_5", QVariantList{1, 2, 200, 4, 5}), {sent(125, "image mask", {1, 2, 200, 4})},
         nullptr, 1},
        {"contour", write("state_set2_C1_6", 5), {sent(126, "contour correction", 5)}, nullptr, 0},
        {"contrast", write("state_set2_C1_7", 6), {sent(127, "contrast", 6)}, nullptr, 0},
        {"memory playback ended", write("state_memory_play_complete", true),
         {sent(148, "playback still image of memory", "complete")}, reads("state_memory_play_complete", false), 1},
        {"memory playback false", write("state_memory_play_complete", false), {}, nullptr, 0},
        {"unlocked", call("unlockedScreen"), {sent(152, "auto lock state", "unlock")}, nullptr, 0},
        {"empty lock state", [] { model().lockedStatusChangedNotify(QString()); }, {sent(152, "auto lock state", "")},
         nullptr, 0},
    };
    runTable(rows);
}

TEST_F(ScreenSetters, TheMaskIsStoredInTheCopy)
{
    ClScreenMsgProc& m = model();
    QSignalSpy commands(&m, &ClScreenMsgProc::sigCommand);
    // Calls the setter directly and not through QML; the test is about what the setter leaves in
    // the model, not about the conversion of the list.
    m.set_C1_5({10, 20, 200, 40});
    ASSERT_EQ(commands.count(), 1);
    // The copy is the settings block; it is read back through a refresh that changes nothing else.
    stAllSettingValue_t block{};
    // The same four numbers that the setter was given, in a block otherwise as SetUp applied it.
    // If one of them had not been stored, the comparison in apply() would find a difference and
    // emit changedSetting.
    block.iMaskStateStartX = 10;
    block.iMaskStateStartY = 20;
    block.iMaskStateWidth = 200;
    block.iMaskStateHeight = 40;
    QSignalSpy changed(&m, &ClScreenMsgProc::changedSetting);
    apply(block);
    EXPECT_EQ(changed.count(), 0);  // the same words: nothing to refresh
    // Takes the mask message out, so that the next test starts with an empty queue.
    am::testkit::drainQueue(kEndpoint, kPoll);
}

TEST_F(ScreenSetters, TheLockTimersExpiryLocksUnlessOffOrAMoviePlays)
{
    ClScreenMsgProc& m = model();
    QSignalSpy resets(&m, &ClScreenMsgProc::sigLockCountReset);
    // One block for all the cases: each overwrites both fields it varies, and the others stay 0.
    stAllSettingValue_t block{};
    // Expiry has three outcomes. With auto lock off nothing happens, movie or not. With auto lock
    // on, a playing movie asks for the count to start again, and without a movie the lock message
    // is sent.
    const struct {
        const char* what;
        int autoLock;
        int movie;
        bool locks;
        int resets;
    } cases[] = {
        {"auto lock off", 0, 0, false, 0},
        {"auto lock off with a movie", 0, 1, false, 0},
        {"a movie playing", 1, 1, false, 1},
        {"auto lock on", 1, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        block.iAutoLock = c.autoLock;
        block.iMoviePlaybackState = c.movie;
        apply(block);
        processEvents();
        // Applying the block can itself start or stop the timer and ask for a reset. These events
        // are run and cleared first, so the count below belongs to the expiry alone.
        resets.clear();
        // Invoking the slot by name stands in for the real timeout, so the test does not have to
        // wait for it. On the same thread the call runs at once, and its effects can be checked on
        // the next line.
        QMetaObject::invokeMethod(&m, "slotLockTimerTriggered");  // the timer's expiry
        EXPECT_EQ(resets.count(), c.resets);
        if (c.locks) {
            const auto message = hub()->nextMessage();
            ASSERT_TRUE(message);
            EXPECT_EQ(message->id, 152);
            EXPECT_EQ(screen_test::body(*message), screenBody("auto lock state", "lock"));
        }
        // In the locking case nextMessage() has already taken the one expected message, so an
        // empty queue is right in every case, and a second lock message would be caught here.
        EXPECT_TRUE(am::testkit::drainQueue(kEndpoint, kPoll).empty());
    }
    processEvents();
    EXPECT_TRUE(m.lockTimerActive());  // the movie case started the count again
    // Applying zeros turns auto lock off, which has to stop the running timer; a timer left active
    // would lock the screen during a later test.
    apply(stAllSettingValue_t{});
    processEvents();
    EXPECT_FALSE(m.lockTimerActive());
}

// ---- the queue ----

TEST_F(ScreenSetters, BrightnessContourAndContrastKeepOnlyTheirNewestMessage)
{
    ClScreenMsgProc& m = model();
    qml()->write("state_brightness_aperture", 3);
    qml()->write("state_brightness_aperture", 9);
    // 51 writes of the contrast, none taken by the hub in between. The last one is 50 % 11 = 6,
    // and that value alone should remain.
    for (int i = 0; i <= 50; ++i) {
        qml()->write("state_set2_C1_7", i % 11);
    }
    // The input request is sent twice with the same value, to show that replacement is limited to
    // certain ids: both copies must stay in the queue.
    m.set_state_input(QStringLiteral("HDMI1"));
    m.set_state_input(QStringLiteral("HDMI1"));
    const std::vector<stIPCHEADER_t> taken = am::testkit::drainQueue(kEndpoint, kPoll);
    // One brightness, one contrast and two input requests. This has to be fatal, as the lines
    // below index four records. Brightness comes first because its last write was before the
    // contrast loop.
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].id, 133);
    EXPECT_EQ(screen_test::body(taken[0]), screenBody("brightness", 9));
    EXPECT_EQ(taken[1].id, 127);
    EXPECT_EQ(screen_test::body(taken[1]), screenBody("contrast", 50 % 11));
    EXPECT_EQ(taken[2].id, 134);
    EXPECT_EQ(taken[3].id, 134);
}

// ---- support functions ----

TEST_F(ScreenSetters, SupportFunctionsNotifyTheHubAndHandTheTabletMenuBack)
{
    ClScreenMsgProc& m = model();
    ClRecordingOverlay overlay;
    // Declared after the overlay, so it is destroyed first, while the overlay it refers to still
    // exists.
    screen_test::stOverlayInPlace_t inPlace(overlay);
    // Builds the check of a row. It compares the log line, the overlay's calls and the assistant
    // mode, then clears the calls and sets the mode back to MASK, so that the next row can again
    // tell a mode left alone from one set to OFF.
    auto overlayCalls = [&overlay](std::vector<std::string> expected, const char* assistant, const char* log) {
        return [&overlay, expected, assistant, log] {
            EXPECT_EQ(screen_test::logCount(log), 1) << log;
            EXPECT_EQ(overlay.calls, expected);
            EXPECT_EQ(model().get_assistant_mode().toStdString(), assistant);
            overlay.calls.clear();
            model().set_assistant_mode(QStringLiteral("MASK"));
        };
    };
    // Starts from a mode other than OFF. Otherwise the first rows could not show whether the mode
    // was reset.
    m.set_assistant_mode(QStringLiteral("MASK"));
    const std::vector<std::string> reset = {"reset"};
    // Stopping the microscope, the highlight or a comparison resets the overlay and sets the
    // assistant mode to OFF. Starting does neither, and stopping the kitchen timer does not
    // either. Text that is not known counts as a stop: microscope "on" and comparison "SD ON" both
    // send "off". The scroll row has a check of its own that does not clear the overlay's calls,
    // so the single "reset" expected after it also shows that scroll made none.
    const std::vector<stRow_t> rows = {
        {"mask ON", write("state_set_mask", "ON"), {sent(156, "mask state notify", "on")}, overlayCalls({}, "MASK", "start mask"), 1},
        {"microscope on", write("state_set_microscope", "on"), {sent(158, "microscope state notify", "off")},
         overlayCalls(reset, "OFF", "stop microscope"), 1},
        {"highlight OFF while off", write("state_set_highlight", "OFF"), {sent(155, "highlight state notify", "off")},
         overlayCalls(reset, "OFF", "stop highlight"), 1},
        {"kitchen timer OFF", write("state_set_kitchentimer", "OFF"), {sent(159, "kitchen timer state notify", "off")},
         overlayCalls({}, "MASK", "stop kitchen timer"), 1},
        {"scroll ON reads OFF", write("state_set_scroll", "ON"), {sent(157, "scroll state notify", "on")},
         [] { EXPECT_EQ(model().get_scroll().toStdString(), "OFF"); }, 1},
        {"compare SD ON stops", write("state_set_comparepicture", "SD ON"),
         {sent(160, "compare picture state notify", "off")}, overlayCalls(reset, "OFF", "stop compare picture"), 1},
        {"compare select media", write("state_set_comparepicture", "COMPARE SELECT MEDIA"),
         {sent(160, "compare picture state notify", "compare select media")}, overlayCalls({}, "MASK", "compare picture select media"), 1},
        {"compare thumbnail", write("state_set_comparepicture", "COMPARE THUMBNAIL"),
         {sent(160, "compare picture state notify", "compare thumbnail")}, overlayCalls({}, "MASK", "compare picture thumbnail"), 1},
        {"compare SD COMPARE ON", write("state_set_comparepicture", "SD COMPARE ON"),
         {sent(160, "compare picture state notify", "sd compare on")}, overlayCalls({}, "MASK", "start sd compare picture"), 1},
        {"compare USB COMPARE ON", write("state_set_comparepicture", "USB COMPARE ON"),
         {sent(160, "compare picture state notify", "usb compare on")},
         overlayCalls({}, "MASK", "start usb compare picture"), 1},
    };
    runTable(rows);
}

TEST_F(ScreenSetters, TheHubsStopRequestsReachQmlOnlyForOff)
{
    ClScreenMsgProc& m = model();
    QSignalSpy mask(&m, &ClScreenMsgProc::stopMask);
    QSignalSpy highlight(&m, &ClScreenMsgProc::stopHighlight);
    QSignalSpy microscope(&m, &ClScreenMsgProc::stopMicroscope);
    QSignalSpy compare(&m, &ClScreenMsgProc::stopComparepicture);
    // The calls come from a thread of their own, as hub requests would. The spies record in the
    // emitting thread, and join() makes sure that they are complete before being read. No events
    // are run in between, so the signals must be emitted directly.
    std::thread([&] {
        m.maskExecute("on");
        m.maskExecute("off");
        m.highlightExecute("off");
        m.microscopeExecute("off");
        m.comparepictureExecute("OFF");
    }).join();
    EXPECT_EQ(mask.count(), 1);
    EXPECT_EQ(highlight.count(), 1);
    EXPECT_EQ(microscope.count(), 1);
    // The text is compared with its case: "OFF" is not "off", so no signal is emitted and the
    // value is logged as a wrong parameter, like "on" for the mask.
    EXPECT_EQ(compare.count(), 0);
    EXPECT_EQ(screen_test::logCount("no parameter:on"), 1);
    EXPECT_EQ(screen_test::logCount("no parameter:OFF"), 1);
}

// ---- pens and actions ----

TEST_F(ScreenSetters, PensAndTheOverlaysActions)
{
    // Unknown text falls back to a default and is still sent. An empty pen becomes pen1, "Blue"
    // for pen 2 becomes red, "bold" becomes thin, "Large" becomes small, a brightness direction
    // "left" becomes "default" and a zoom "Tele" becomes "stop". The destination is the exception:
    // "ch" is dropped without a message.
    ClScreenMsgProc& m = model();
    // A message does not mean that the value is stored. After pen2 has been sent the property
    // still reads pen1, and noise reduction still reads false after true was sent. The destination
    // is stored, but without changedSetting.
    const std::vector<stRow_t> rows = {
        {"pen1", write("state_set_selected_pen", "pen1"), {sent(163, "selected pen", "pen1")},
         [] { EXPECT_EQ(screen_test::logCount("selected pen1"), 1); }, 1},
        {"empty pen", write("state_set_selected_pen", ""), {sent(163, "selected pen", "pen1")}, nullptr, 1},
        {"pen2", write("state_set_selected_pen", "pen2"), {sent(163, "selected pen", "pen2")},
         reads("state_set_selected_pen", "pen1"), 1},
        {"pen1 blue", write("state_set_pen1_color", "blue"), {sent(164, "pen1 color", "blue")},
         [] { EXPECT_EQ(screen_test::logCount("pen1 color:blue"), 1); }, 1},
        {"pen2 Blue", write("state_set_pen2_color", "Blue"), {sent(165, "pen2 color", "red")}, nullptr, 1},
        {"pen2 black", write("state_set_pen2_color", "black"), {sent(165, "pen2 color", "black")}, nullptr, 1},
        {"pen1 thick", write("state_set_pen1_thickness", "thick"), {sent(166, "pen1 thickness", "thick")}, nullptr, 1},
        {"pen2 other", write("state_set_pen2_thickness", "bold"), {sent(167, "pen2 thickness", "thin")}, nullptr, 1},
        {"eraser large", write("state_set_size_of_eraser", "large"), {sent(168, "size of eraser", "large")},
         [] { EXPECT_EQ(screen_test::logCount("size of eraser:large"), 1); }, 1},
        {"eraser Large", write("state_set_size_of_eraser", "Large"), {sent(168, "size of eraser", "small")}, nullptr, 1},
        {"still", call("save_still"), {sent(130, "still capture", 0)}, nullptr, 1},
        {"record", call("recordingStartAndStop"), {sent(169, "record", "action")}, nullptr, 1},
        {"af", call("setAfAction"), {sent(121, "focus", "action")}, nullptr, 1},
        {"freeze", [&] { m.setFreezeAction(); }, {sent(173, "freeze", "action")},
         [] { EXPECT_EQ(screen_test::logCount("setFreezeAction"), 1); }, 1},
        {"rotation", [&] { m.setRotationAction(); }, {sent(174, "rotation", "action")}, nullptr, 1},
        {"brightness up", call("setBrightnessAdjustmentAction", {"up"}), {sent(133, "brightness", "up")}, nullptr, 0},
        {"brightness down", call("setBrightnessAdjustmentAction", {"down"}), {sent(133, "brightness", "down")}, nullptr, 0},
        {"brightness other", call("setBrightnessAdjustmentAction", {"left"}), {sent(133, "brightness", "default")},
         nullptr, 0},
        {"zoom tele", call("setZoomAction", {"tele"}), {sent(171, "zoom", {{"tele", "auto"}})}, nullptr, 1},
        {"zoom wide", call("setZoomAction", {"wide"}), {sent(171, "zoom", {{"wide", "auto"}})}, nullptr, 1},
        {"zoom Tele", call("setZoomAction", {"Tele"}), {sent(171, "zoom", "stop")}, nullptr, 1},
        {"noise reduction", write("state_noise_reduction", true), {sent(175, "noise reduction", true)},
         reads("state_noise_reduction", false), 0},
        {"noise reduction off", write("state_noise_reduction", false), {sent(175, "noise reduction", false)}, nullptr, 0},
        {"destination ch", write("destination", "ch"), {}, reads("destination", ""), 0},
        {"destination CH", write("destination", "CH"), {sent(172, "destination", "CH")}, reads("destination", "CH"), 0},
    };
    runTable(rows);
}

TEST_F(ScreenSetters, TheOverlaysCallsRunOnTheGuiThreadInArrivalOrder)
{
    ClScreenMsgProc& m = model();
    // Calls made in a foreign thread must not touch the model there. join() guarantees that the
    // five calls have been made, so the empty queue below means that they are waiting and not that
    // they came late.
    std::thread([&] {
        m.set_pen1_color(QStringLiteral("black"));
        m.setZoomAction(QStringLiteral("tele"));
        m.set_highlight(QStringLiteral("ON"));
        m.setZoomAction(QStringLiteral("stop"));
        m.save_still();
    }).join();
    EXPECT_TRUE(am::testkit::drainQueue(kEndpoint, kPoll).empty());  // queued for the GUI thread
    // Runs the waiting calls on this thread, the GUI thread of the test, and so puts their
    // messages in the queue.
    processEvents();
    const std::vector<stIPCHEADER_t> taken = am::testkit::drainQueue(kEndpoint, kPoll);
    std::vector<int> ids;
    for (const stIPCHEADER_t& record : taken) {
        ids.push_back(record.id);
    }
    // The order of the calls is kept across different kinds of call. Both zoom messages survive: a
    // start that was replaced by its stop, or overtaken by it, would change how the camera moves.
    EXPECT_EQ(ids, (std::vector<int>{164, 171, 155, 171, 130}));
    // Fatal because the next line reads the fourth record, which is the zoom stop.
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(screen_test::body(taken[3]), screenBody("zoom", "stop"));
}

// ---- the tablet ----

class ScreenTablet : public ScreenSetters {
protected:
    void SetUp() override
    {
        // The base setup comes first, so its settings refresh happens before the overlay is in
        // place and leaves no entries in its list.
        ScreenSetters::SetUp();
        // The model's side sees this raw pointer while the fixture owns the object. TearDown must
        // clear it, since the overlay dies with the fixture and the model does not.
        ClDrawImage::m_pDrawImage.store(&overlay);
        // Writes each outgoing message into the same list as the overlay's calls, so one
        // comparison checks the order of both, for example that "clear pending" comes before "msg
        // 154". The lambda has no receiver object, hence the stored connection for the disconnect.
        link = QObject::connect(&model(), &ClScreenMsgProc::sigCommand,
                                [this](int id, QString) { overlay.calls.push_back("msg " + std::to_string(id)); });
        model().set_state_scene(QStringLiteral("scene_menu_setting_osd"));
    }
    void TearDown() override
    {
        // The lambda holds this fixture's address. Left connected, the next message from the
        // shared model would write into a destroyed object.
        QObject::disconnect(link);
        ClDrawImage::m_pDrawImage.store(nullptr);
        // The tablet tests end on different scenes, so a known one is restored for later tests
        // before the queue is emptied.
        model().set_state_scene(QStringLiteral("scene_menu_setting_osd"));
        am::testkit::drainQueue(kEndpoint, kPoll);
    }
    // The messages the hub takes, as "id value".
    std::vector<std::string> hubMessages()
    {
        // Shortens each record to its id and the one member that is neither dest nor src. Strings
        // appear without quotes and other values as JSON, so a 170 with the value "enable" reads
        // "170 enable". It drains the queue, so a second call starts from nothing.
        std::vector<std::string> out;
        for (const stIPCHEADER_t& record : am::testkit::drainQueue(kEndpoint, kPoll)) {
            std::string value;
            const Json body = screen_test::body(record);
            for (const auto& item : body.items()) {
                if (item.key() != "dest" && item.key() != "src") {
                    value = item.value().is_string() ? item.value().get<std::string>() : item.value().dump();
                }
            }
            out.push_back(std::to_string(record.id) + " " + value);
        }
        return out;
    }

    ClRecordingOverlay overlay;
    QMetaObject::Connection link;
};

TEST_F(ScreenTablet, AnActiveTabletOnTheCameraStopsTheHighlightAndShowsItsMenu)
{
    ClScreenMsgProc& m = model();
    stAllSettingValue_t block{};
    // With the highlight on, enabling the tablet has to stop it first. That adds the pair "reset",
    // "msg 155" to the sequence; without it the list would go from "repeat 0" straight to the
    // remaining "reset".
    block.iHighlightState = 1;
    apply(block);
    QSignalSpy scenes(&m, &ClScreenMsgProc::stateChangedScene);
    // The steps run before setTabletEnable returns when it is called on the GUI thread, so the
    // duration of the call is the sum of its pauses.
    const auto start = std::chrono::steady_clock::now();
    m.setTabletEnable(true);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 70ms);  // 20, 10 and 40 ms between the steps
    EXPECT_LT(took, 500ms);  // no comparison was stopped
    // The order matters as much as the content: the pens' repeat is set first, drawing is cleared
    // before the mode is set, and the hub is told "enable" last, when the overlay is already in
    // its mode.
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"repeat 0", "reset", "msg 155", "reset", "clear pending",
                                                       "msg 154", "mode TabletCameraMode", "msg 170"}));
    EXPECT_EQ(hubMessages(), (std::vector<std::string>{"155 off", "154 on", "170 enable"}));
    // Fatal because the next line reads the first emission. One emission also rules out a passing
    // scene on the way to the menu.
    ASSERT_EQ(scenes.count(), 1);
    EXPECT_EQ(scenes.at(0).at(0).toString().toStdString(), "scene_menu_setting_osd_dummy");
    EXPECT_TRUE(m.get_use_tablet_enable());
    EXPECT_EQ(screen_test::logCount("camera mode"), 1);
}

TEST_F(ScreenTablet, TheModeFollowsThePictureSource)
{
    ClScreenMsgProc& m = model();
    // USB video decides before the source does: source 8 alone sets no mode, but with streaming on
    // it gives TabletUVCMode. Source 11 gives the whiteboard mode and its own scene. During still
    // playback neither a mode nor a 154 follows and the scene stays. A running comparison is
    // stopped first, which adds the 160 and a pause of 500 ms.
    const struct {
        const char* what;
        std::function<void(stAllSettingValue_t&)> block;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
        const char* scene;
        long minimumMs;
    } cases[] = {
        {"USB video streaming, whatever the source, the menu shown",
         [](auto& s) { s.iUvcModeState = 1; s.iSwitchInputState = 8; s.iMenuDisplayState = 1; },
         {"repeat 0", "reset", "clear pending", "mode TabletUVCMode", "msg 170"}, {"170 enable"},
         "scene_menu_setting_osd_dummy", 70},
        {"the whiteboard", [](auto& s) { s.iSwitchInputState = 11; },
         {"repeat 0", "reset", "clear pending", "msg 154", "mode TabletWBMode", "msg 170"}, {"154 on", "170 enable"},
         "scene_tablet_osd_wb_mode", 60},
        {"a still playback", [](auto& s) { s.iSwitchInputState = 8; },
         {"repeat 0", "reset", "clear pending", "msg 170"}, {"170 enable"}, "scene_menu_setting_osd", 0},
        {"a comparison running: stopped, then half a second",
         [](auto& s) { s.iComparePictureState = 1; s.iSwitchInputState = 8; },
         {"repeat 0", "reset", "msg 160", "reset", "clear pending", "msg 170"}, {"160 off", "170 enable"},
         "scene_menu_setting_osd", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stAllSettingValue_t block{};
        c.block(block);
        apply(block);
        // The previous case may have left a tablet scene, so the start is set again. The calls are
        // cleared after that, as this preparation is not part of the expected list.
        m.set_state_scene(QStringLiteral("scene_menu_setting_osd"));
        overlay.calls.clear();
        const auto start = std::chrono::steady_clock::now();
        m.setTabletEnable(true);
        // Only a lower bound is tested, so a slow machine does not fail the case. A minimum of 0
        // means that the duration is not checked.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.minimumMs));
        EXPECT_EQ(overlay.calls, c.calls);
        // Also empties the queue, so the messages of one case cannot be counted in the next.
        EXPECT_EQ(hubMessages(), c.messages);
        EXPECT_EQ(m.get_state_scene().toStdString(), c.scene);
    }
}

TEST_F(ScreenTablet, AnInactiveTabletStopsTheMaskAndLeavesTheMenuUnlessItsPortIsRebound)
{
    ClScreenMsgProc& m = model();
    stAllSettingValue_t block{};
    block.iMaskState = 1;
    apply(block);
    // The scene that enabling the tablet on the camera leaves behind; without it the return to the
    // menu could not be seen.
    m.set_state_scene(QStringLiteral("scene_menu_setting_osd_dummy"));
    overlay.calls.clear();
    m.setTabletEnable(false);
    // The mask's stop, "reset" and "msg 156", comes before the general steps. The hub hears "154
    // off" before the drawing is erased and "170 disable" at the very end.
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"repeat 0", "reset", "msg 156", "msg 154", "erase", "msg 170"}));
    EXPECT_EQ(hubMessages(), (std::vector<std::string>{"156 off", "154 off", "170 disable"}));
    EXPECT_EQ(m.get_state_scene().toStdString(), "scene_menu_setting_osd");
    EXPECT_FALSE(m.get_use_tablet_enable());

    // The block still has the mask on, yet no 156 is expected: on the whiteboard the mask is not
    // stopped, and the drawing is erased before the 154 is sent, not after it.
    block.iSwitchInputState = 11;
    apply(block);
    overlay.calls.clear();
    m.setTabletEnable(false);
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"repeat 0", "erase", "msg 154", "msg 170"}));
    EXPECT_EQ(hubMessages(), (std::vector<std::string>{"154 off", "170 disable"}));

    block.iSwitchInputState = 0;
    apply(block);
    // While the port is being rebound the loss of the tablet is temporary. The mask, the drawing
    // and the menu are left alone although the camera is the source again; the hub is still told
    // "disable".
    overlay.rebinding = true;
    overlay.calls.clear();
    m.setTabletEnable(false);
    EXPECT_EQ(overlay.calls, (std::vector<std::string>{"repeat 0", "msg 170"}));
    EXPECT_EQ(hubMessages(), (std::vector<std::string>{"170 disable"}));
}

TEST_F(ScreenTablet, FromTheOverlaysThreadTheStepsRunOnTheGuiThread)
{
    ClScreenMsgProc& m = model();
    // The caller does not wait for the steps: the thread can be joined while no event has run
    // here, and the overlay's list is still empty. After the join it can be read without a race.
    std::thread([&] { m.setTabletEnable(true); }).join();
    EXPECT_TRUE(overlay.calls.empty());
    // Delivers the waiting call; its pauses then take place on this thread, inside processEvents.
    processEvents();
    EXPECT_EQ(hubMessages(), (std::vector<std::string>{"154 on", "170 enable"}));
}

// ---- media files ----

TEST_F(ScreenSetters, FileListsAndDatesAreAskedOfTheEngine)
{
    ClScreenMsgProc& m = model();
    QSignalSpy lists(&m, &ClScreenMsgProc::sigSendListFilePath);
    QSignalSpy dates(&m, &ClScreenMsgProc::sigSendImageDateTime);
    // Five writes, of which the three exact type names ask for a list. "sdimage" in lower case and
    // the empty text ask for nothing.
    for (const char* type : {"SDimage", "SDvideo", "USBimage", "sdimage", ""}) {
        qml()->write("type_req_file", type);
    }
    ASSERT_EQ(lists.count(), 3);
    // A list asked for by a screen always carries "NoDeleteMode" here; a request that follows a
    // deletion carries "DeleteMode". The mode comes back with the list and decides what an empty
    // one means.
    EXPECT_EQ(lists.at(2), (QVariantList{"USBimage", 0, "NoDeleteMode"}));
    // The property keeps the last text written even though that text asked for nothing.
    EXPECT_EQ(m.get_type_req_file().toStdString(), "");
    qml()->write("type_req_datetime", "/run/sd/DCIM/100_ZUVO/IMAG0001.JPG");
    // A null path is ignored, so the count below stays at the one request made through QML.
    m.set_I1_type_req_datetime(QString());
    ASSERT_EQ(dates.count(), 1);
    EXPECT_EQ(dates.at(0).at(0).toString().toStdString(), "/run/sd/DCIM/100_ZUVO/IMAG0001.JPG");
}

TEST_F(ScreenSetters, AnEmptyListOnAGoneMediumOrAfterADeletionReturnsToTheCamera)
{
    ClScreenMsgProc& m = model();
    const QStringList files = {QStringLiteral("image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0001.JPG")};
    // An empty list returns to the camera when its own medium is gone, or when a deletion has
    // emptied it on a mounted card. The media selection of the comparison is exempt, and an empty
    // list on a mounted card is simply shown. A list with files never returns, even with both
    // mount states 0 and "DeleteMode".
    const struct {
        const char* what;
        const char* type;
        int sdMounted;
        int usbMounted;
        ClScreenMsgProc::QML_SCREEN_NAME screen;
        QStringList list;
        const char* mode;
        bool camera;
    } cases[] = {
        {"SD gone", "SDimage", 0, 1, M::QML_SCENE, {}, "NoDeleteMode", true},
        {"SD gone on the comparison", "SDvideo", 0, 1, M::QML_SCENE_INPUT_SELECTMEDIA_COMPARISON, {}, "NoDeleteMode", false},
        {"USB gone", "USBimage", 1, 0, M::QML_SCENE, {}, "NoDeleteMode", true},
        {"emptied by a deletion", "SDimage", 1, 1, M::QML_SCENE, {}, "DeleteMode", true},
        {"empty on a mounted card", "SDimage", 1, 1, M::QML_SCENE, {}, "NoDeleteMode", false},
        {"a list", "SDimage", 0, 0, M::QML_SCENE, files, "DeleteMode", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stAllSettingValue_t block{};
        block.iSdMountState = c.sdMounted;
        block.iUsbMountState = c.usbMounted;
        apply(block);
        // The type written last tells the model whose mount state counts: with "SDimage" a missing
        // USB memory is of no interest. It must be set before the list arrives.
        m.set_I1_type_req_file(QString::fromLatin1(c.type));
        m.setCurrentScreenToC(c.screen);
        // The spies come after the preparation, because the refresh and the type request above
        // could otherwise add to the counts.
        QSignalSpy commands(&m, &ClScreenMsgProc::sigCommand);
        QSignalSpy changed(&m, &ClScreenMsgProc::changedSetting);
        QSignalSpy updated(&m, &ClScreenMsgProc::getFilePath_update);
        m.slotRecvListFilePath(QVariant(c.list), QString::fromLatin1(c.mode));
        EXPECT_EQ(commands.count(), c.camera ? 1 : 0);
        // The list is stored and announced even when the model goes back to the camera, so the
        // file screens never keep showing the old one.
        EXPECT_EQ(m.get_list_filepath(), c.list);
        EXPECT_EQ(updated.count(), 1);
        EXPECT_EQ(changed.count(), c.camera ? 2 : 1);  // the input request notifies too
    }
    // The current screen is not part of the settings block, so it is put back for the tests that
    // follow.
    m.setCurrentScreenToC(M::QML_SCENE);
    std::vector<int> ids;
    for (const stIPCHEADER_t& record : am::testkit::drainQueue(kEndpoint, kPoll)) {
        // Input 0 is the camera. Three of the six cases return to it, and as 134 is not replaced
        // in the queue, the hub gets three separate requests.
        EXPECT_EQ(screen_test::body(record), screenBody("switch input", 0));
        ids.push_back(record.id);
    }
    EXPECT_EQ(ids, (std::vector<int>{134, 134, 134}));
}

TEST_F(ScreenSetters, PlaybackControlsAndTheBrightnessPanel)
{
    // A play point is turned into seconds: "1:02:03" gives 3600 + 120 + 3 = 3723. It needs three
    // parts, so "5:30" is refused, while empty or non-numeric parts count as 0. The product is 64
    // bits wide: 2147483647 hours give 7730941129200. The lamp is stored at once; brightness and
    // anti-reflection are sent but still read their old values. Unknown control names, such as
    // "play" in lower case, send nothing.
    const std::vector<stRow_t> rows = {
        {"lamp", write("state_brightness_lamp", true), {sent(131, "light switch", 1)},
         reads("state_brightness_lamp", true), 1},
        {"lamp off", write("state_brightness_lamp", false), {sent(131, "light switch", 0)},
         reads("state_brightness_lamp", false), 1, [](auto& s) { s.iLightingState = 1; }},
        {"brightness", write("state_brightness_aperture", 21), {sent(133, "brightness", 21)},
         reads("state_brightness_aperture", 0), 0},
        {"anti-reflection", write("state_brightness_antireflection", true), {sent(132, "antireflection", 1)},
         reads("state_brightness_antireflection", false), 0},
        {"play point", write("play_point", "1:02:03"), {sent(149, "play point", 3723)}, nullptr, 1},
        {"play point of two parts", write("play_point", "5:30"), {},
         [] { EXPECT_EQ(screen_test::logCount("Invalid parameter"), 1); }, 0},
        {"play point of empty parts", write("play_point", "::x"), {sent(149, "play point", 0)}, nullptr, 1},
        {"play point huge", write("play_point", "2147483647:0:0"), {sent(149, "play point", 7730941129200LL)}, nullptr, 1},
        {"Play", write("video_control", "Play"), {sent(144, "play", "")}, nullptr, 0},
        {"Pause", write("video_control", "Pause"), {sent(145, "pause", "")}, nullptr, 0},
        {"Stop", write("video_control", "Stop"), {sent(143, "stop", "")}, nullptr, 0},
        {"RepeatOn", write("video_control", "RepeatOn"), {sent(146, "repeat mode", 1)}, nullptr, 0},
        {"RepeatOff", write("video_control", "RepeatOff"), {sent(146, "repeat mode", 0)}, nullptr, 0},
        {"VolUp", write("video_control", "VolUp"), {sent(147, "playback volume", "up")}, nullptr, 0},
        {"VolDown", write("video_control", "VolDown"), {sent(147, "playback volume", "down")}, nullptr, 0},
        {"play", write("video_control", "play"), {}, nullptr, 0},
        {"sd still thumbnails", call("set_show_thumbnail_device", {"SDstillthum"}),
         {sent(161, "thumbnail device", "sd still thumbnail")}, nullptr, 0},
        {"sd video thumbnails", call("set_show_thumbnail_device", {"SDvideothum"}),
         {sent(161, "thumbnail device", "sd video thumbnail")}, nullptr, 0},
        {"usb still thumbnails", call("set_show_thumbnail_device", {"USBstillthum"}),
         {sent(161, "thumbnail device", "usb still thumbnail")}, nullptr, 0},
        {"other thumbnails", call("set_show_thumbnail_device", {"usbstillthum"}), {}, nullptr, 0},
    };
    runTable(rows);
}

TEST_F(ScreenSetters, AutofocusManualFocusAndTheAfAreaAreIndentedBodies)
{
    // The sign of the manual focus picks the member and the magnitude is sent: -3 gives near 3, 5
    // gives far 5, and 0 counts as far. INT_MIN gives 2147483648, which an int cannot hold, so the
    // negation must be done in a wider type. Area text that is no number is sent as 0 but kept as
    // written. Onepush starts from state 2, so that its stored 0 shows.
    const std::vector<stRow_t> rows = {
        {"Zoomsync", write("state_set2_C1_1", "Zoomsync"), {indented(137, "focus", {{"autofocus mode", 1}})},
         reads("state_set2_C1_1", "Zoomsync"), 1},
        {"Onepush", write("state_set2_C1_1", "Onepush"), {indented(137, "focus", {{"autofocus mode", 0}})},
         reads("state_set2_C1_1", "Onepush"), 1, [](auto& s) { s.iAfModeState = 2; }},
        {"Continuous", write("state_set2_C1_1", "Continuous"), {indented(137, "focus", {{"autofocus mode", 2}})},
         reads("state_set2_C1_1", "Continuous"), 1},
        {"near", write("manualfocus", -3), {indented(121, "focus", {{"near", 3}})}, reads("manualfocus", 0), 0},
        {"far", write("manualfocus", 5), {indented(121, "focus", {{"far", 5}})}, nullptr, 0},
        {"zero", write("manualfocus", 0), {indented(121, "focus", {{"far", 0}})}, nullptr, 0},
        {"lowest", write("manualfocus", INT_MIN), {indented(121, "focus", {{"near", 2147483648LL}})}, nullptr, 0},
        {"area 12", write("af_area", "12"), {indented(121, "focus", {{"af area", 12}})}, reads("af_area", "12"), 0},
        {"area text", write("af_area", "centre"), {indented(121, "focus", {{"af area", 0}})}, reads("af_area", "centre"),
         0},
    };
    runTable(rows);
}

TEST_F(ScreenSetters, ThePictureToPlayBecomesThePlayParameters)
{
    ClScreenMsgProc& m = model();
    // The two failure rows are recognised by the scene they set, so the table has to start from a
    // different one.
    m.set_state_scene(QStringLiteral("scene_menu_setting_osd"));
    // The four members expected in message 136. It uses indented(), so the layout of the text is
    // fixed too.
    auto play = [](const char* path, const char* number, const char* media, const char* type) {
        return indented(136, "play param",
                        {{"file path", path}, {"file number", number}, {"media", media}, {"playback type", type}});
    };
    // The log carries the result of the size check: 0 when the picture may be played and 1 when it
    // is too large.
    auto alert = [](int result) {
        return [result] { EXPECT_EQ(screen_test::logCount("[iRet]:" + std::to_string(result)), 1); };
    };
    const char* sdPicture = "image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0001.JPG";
    // The image provider prefix is cut off first. Card paths are sent relative to the card with
    // backslashes and a bare number, as in DCIM\100_ZUVO\IMAG0001.JPG and 0001. USB paths stay
    // absolute with slashes, and their number keeps the suffix: 0001.JPG. A movie thumbnail is
    // sent as its MP4. Pictures that are too large send nothing but still raise two notifications;
    // a name that fits no rule raises one.
    const std::vector<stRow_t> rows = {
        {"SD picture", write("filepath_play", sdPicture),
         {play("DCIM\\100_ZUVO\\IMAG0001.JPG", "0001", "sd", "jpg")}, alert(0), 2},
        {"USB picture", write("filepath_play", "image://image_provider_thumbnail//run/usb/DCIM/100_ZUVO/IMAG0001.JPG"),
         {play("/run/usb/DCIM/100_ZUVO/IMAG0001.JPG", "0001.JPG", "usb", "jpg")}, nullptr, 2},
        {"SD movie", write("filepath_play", "image://image_provider//run/sd/DCIM/100_ZUVO/MOV_0003.THM"),
         {play("DCIM\\100_ZUVO\\MOV_0003.MP4", "0003", "sd", "mp4")}, nullptr, 2},
        {"SD JPEG", write("filepath_play", "image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0005.JPEG"),
         {play("DCIM\\100_ZUVO\\IMAG0005.JPEG", "0005", "sd", "jpeg")}, nullptr, 2},
        {"other JPEG on the card", write("filepath_play", "image://image_provider_thumbnail//run/sd/PRIVATE/PICT0042.jpeg"),
         {play("PRIVATE\\PICT0042.jpeg", "0042", "sd", "jpeg")}, nullptr, 2},
        {"other JPG on the USB memory", write("filepath_play", "image://image_provider_thumbnail//run/usb/PHOTOS/ABCD0007.JPG"),
         {play("/run/usb/PHOTOS/ABCD0007.JPG", "0007.JPG", "usb", "jpg")}, nullptr, 2},
        {"a name beyond ASCII travels as it is",
         write("filepath_play", QString::fromUtf8("image://image_provider_thumbnail//run/usb/Fotos \xc3\xa9t\xc3\xa9/ABCD0008.JPG")),
         {play("/run/usb/Fotos \xc3\xa9t\xc3\xa9/ABCD0008.JPG", "0008.JPG", "usb", "jpg")}, nullptr, 2},
        {"4001 wide", write("filepath_play", "image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0002.JPG"), {},
         alert(1), 2},
        {"3001 high, big-endian", write("filepath_play", "image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0003.JPG"),
         {}, alert(1), 2},
        {"JFIF frame 4001 wide", write("filepath_play", "/run/sd/DCIM/100_ZUVO/IMAG0004.JPG"), {}, alert(1), 2},
        {"no rule fits", write("filepath_play", "/run/sd/misc/notes.txt"), {},
         [] { EXPECT_EQ(screen_test::logCount("[iRet]:", true), 0); }, 1},
        {"missing", write("filepath_play", "image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0999.JPG"), {},
         [] {
             EXPECT_EQ(screen_test::logCount("filepath_play size is 0"), 1);
             EXPECT_EQ(model().get_state_scene().toStdString(), "state_play_failure");
             // Put back at once, so that the next row, the empty file, has to set the failure
             // scene itself and cannot pass on this row's result.
             model().set_state_scene(QStringLiteral("scene_menu_setting_osd"));
         },
         0},
        {"empty file", write("filepath_play", "/run/sd/DCIM/100_ZUVO/IMAG0009.JPG"), {},
         [] { EXPECT_EQ(model().get_state_scene().toStdString(), "state_play_failure"); }, 0},
        {"empty path", write("filepath_play", ""), {},
         [] { EXPECT_TRUE(am::testkit::LogCapture::instance().messages().empty()); }, 0},
    };
    // Made before the table runs, so it collects the alerts of all its rows.
    QSignalSpy alerts(&m, &ClScreenMsgProc::sigFilePathPlayAlert);
    runTable(rows);
    // Seven pictures that play and three that are too large. The text file, the missing and empty
    // files and the empty path raise no alert. Index 7 is therefore the first refusal, the picture
    // 4001 wide.
    ASSERT_EQ(alerts.count(), 10);
    EXPECT_EQ(alerts.at(0), (QVariantList{sdPicture, 0}));
    EXPECT_EQ(alerts.at(7).at(1).toInt(), 1);
    EXPECT_EQ(m.get_filepath_play().toStdString(), "");
    // A file that does not exist gives no size and so counts as 0, not as too large.
    EXPECT_EQ(m.thumbnail_alert_get(QStringLiteral("image://image_provider//run/sd/DCIM/100_ZUVO/NONE.THM")), 0);
    // The empty-file row has left the failure scene, which must not carry over into the next test.
    m.set_state_scene(QStringLiteral("scene_menu_setting_osd"));
}

TEST_F(ScreenSetters, ComparisonsNeedFourResultsOfExistingPictures)
{
    const char* sdPicture = "image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0001.JPG";
    const char* usbPicture = "image://image_provider_thumbnail//run/usb/DCIM/100_ZUVO/IMAG0001.JPG";
    // The four paths keep their positions in the message; the order in which they were chosen is
    // the order of the comparison.
    auto compare = [](const char* p1, const char* p2, const char* p3, const char* p4, const char* media) {
        return indented(162, "compare param",
                        {{"file path1", p1}, {"file path2", p2}, {"file path3", p3}, {"file path4", p4}, {"media", media}});
    };
    auto logged = [](const char* text) { return [text] { EXPECT_EQ(screen_test::logCount(text), 1) << text; }; };
    // "camera" and "no path" pass through unchanged; picture paths are converted as for playing.
    // At least four entries are needed and a fifth is ignored: with a USB picture first and a card
    // picture fifth, the medium is "usb". One bad entry drops the whole comparison, so nothing is
    // sent for a missing, empty or null entry or for a name that is not a picture. That last case
    // is not logged.
    const std::vector<stRow_t> rows = {
        {"camera, SD picture, no paths", call("setCompareFiles", {QStringList{"camera", sdPicture, "no path", "no path"}}),
         {compare("camera", "DCIM\\100_ZUVO\\IMAG0001.JPG", "no path", "no path", "sd")}, nullptr, 0},
        {"three entries", call("setCompareFiles", {QStringList{"camera", sdPicture, "no path"}}), {}, nullptr, 0},
        {"a USB picture", call("setCompareFiles", {QStringList{usbPicture, "no path", "camera", "no path", sdPicture}}),
         {compare("/run/usb/DCIM/100_ZUVO/IMAG0001.JPG", "no path", "camera", "no path", "usb")}, nullptr, 0},
        {"a missing picture",
         call("setCompareFiles", {QStringList{"camera", "/run/sd/DCIM/100_ZUVO/IMAG0998.JPG", "no path", "no path"}}), {},
         logged("filepath_play is not exist"), 0},
        {"an empty picture",
         call("setCompareFiles", {QStringList{"/run/sd/DCIM/100_ZUVO/IMAG0009.JPG", "camera", "no path", "no path"}}), {},
         logged("filepath_play size is 0"), 0},
        {"not a picture name", call("setCompareFiles", {QStringList{"/run/sd/misc/notes.txt", "camera", "camera", "camera"}}),
         {}, [] { EXPECT_TRUE(am::testkit::LogCapture::instance().messages().empty()); }, 0},
        {"a null entry", [] { model().setCompareFiles({QString(), "camera", "camera", "camera"}); }, {},
         logged("filepath_play is NULL"), 0},
    };
    runTable(rows);
}

TEST_F(ScreenSetters, DeletedPicturesAndMoviesAreSyncedAndTheirListComesAgain)
{
    ClScreenMsgProc& m = model();
    const std::string folder = "/run/sd/DCIM/100_ZUVO/";
    // Files of this test's own, so the shared pictures from writeMedia() stay whole. The second
    // movie has its suffix in lower case, because the partner of a thumbnail has to be found in
    // either spelling.
    for (const char* name : {"IMAG0101.JPG", "IMAG0102.JPG", "MOV_0105.THM", "MOV_0105.MP4", "MOV_0106.THM",
                             "MOV_0106.mp4"}) {
        ASSERT_TRUE(sandbox().writeFile(folder + name, "x"));
    }
    ASSERT_TRUE(sandbox().makeDirectory(folder + "IMAG0110.JPG"));  // exists, cannot be removed as a file
    // The folder name contains THM. Were the text replaced anywhere in the path, deleting this
    // picture would also hit /run/usb/MP4S/PICT0001.JPG, which is why that second file exists and
    // is read back at the end.
    ASSERT_TRUE(sandbox().writeFile("/run/usb/THMS/PICT0001.JPG", "x"));
    ASSERT_TRUE(sandbox().writeFile("/run/usb/MP4S/PICT0001.JPG", "another file"));
    QSignalSpy lists(&m, &ClScreenMsgProc::sigSendListFilePath);
    // Counts the sync commands logged since the last clear. The comparison yields 0 or 1, which is
    // added directly.
    auto syncs = [] {
        int count = 0;
        for (const std::string& line : sandbox().commandLog()) {
            count += line == "sync";
        }
        return count;
    };
    const QString thumb = QStringLiteral("image://image_provider_thumbnail/");
    const QString image = QStringLiteral("image://image_provider/");
    const QString sd = QString::fromStdString(folder);
    // There is one sync for each file tried, also for one that could not be removed. A thumbnail
    // takes its movie with it, movie first, so it costs two. Afterwards one list of the matching
    // type is requested, even after a failure. A cancelled deletion logs the entries with their
    // prefix and does no sync and no request.
    const struct {
        const char* what;
        QStringList list;
        bool remove;
        std::vector<std::string> gone;
        std::vector<std::string> kept;
        std::vector<std::string> logs;
        int syncs;
        QVariantList request;
    } cases[] = {
        {"two SD pictures", {thumb + sd + "IMAG0101.JPG", thumb + sd + "IMAG0102.JPG"}, true,
         {"IMAG0101.JPG", "IMAG0102.JPG"}, {},
         {"Delete file >> /run/sd/DCIM/100_ZUVO/IMAG0101.JPG >> OK",
          "Delete file >> /run/sd/DCIM/100_ZUVO/IMAG0102.JPG >> OK"},
         2, {"SDimage", 0, "DeleteMode"}},
        {"a movie thumbnail", {image + sd + "MOV_0105.THM"}, true, {"MOV_0105.MP4", "MOV_0105.THM"}, {},
         {"Delete file >> /run/sd/DCIM/100_ZUVO/MOV_0105.MP4 >> OK",
          "Delete file >> /run/sd/DCIM/100_ZUVO/MOV_0105.THM >> OK"},
         2, {"SDvideo", 0, "DeleteMode"}},
        {"a movie in lower case", {image + sd + "MOV_0106.THM"}, true, {"MOV_0106.mp4", "MOV_0106.THM"}, {},
         {"Delete file >> /run/sd/DCIM/100_ZUVO/MOV_0106.mp4 >> OK",
          "Delete file >> /run/sd/DCIM/100_ZUVO/MOV_0106.THM >> OK"},
         2, {"SDvideo", 0, "DeleteMode"}},
        {"a file that cannot go", {sd + "IMAG0110.JPG"}, true, {}, {"IMAG0110.JPG"},
         {"Delete file >> /run/sd/DCIM/100_ZUVO/IMAG0110.JPG >> NG"}, 1, {"SDimage", 0, "DeleteMode"}},
        {"THM in a folder name names no movie", {thumb + "/run/usb/THMS/PICT0001.JPG"}, true, {}, {},
         {"Delete file >> /run/usb/THMS/PICT0001.JPG >> OK"}, 1, {"USBimage", 0, "DeleteMode"}},
        {"cancelled", {thumb + sd + "IMAG0001.JPG", thumb + sd + "IMAG0002.JPG", thumb + sd + "IMAG0003.JPG"}, false, {},
         {"IMAG0001.JPG", "IMAG0002.JPG", "IMAG0003.JPG"},
         {"Delete file >> image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0001.JPG >> Cancel",
          "Delete file >> image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0002.JPG >> Cancel",
          "Delete file >> image://image_provider_thumbnail//run/sd/DCIM/100_ZUVO/IMAG0003.JPG >> Cancel"},
         0, {}},
        {"nothing listed", {}, true, {}, {}, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sandbox().clearCommandLog();
        lists.clear();
        am::testkit::LogCapture::instance().mark();
        // The list must be written first: writing delete_files is what acts on it, with true to
        // delete and false to cancel.
        qml()->write("list_delete", c.list);
        qml()->write("delete_files", c.remove);
        // Both properties are empty again after every outcome, cancelling included, so a later
        // confirmation cannot act on an old list.
        EXPECT_TRUE(m.get_list_delete().isEmpty());
        EXPECT_FALSE(m.get_delete_files());
        for (const std::string& name : c.gone) {
            EXPECT_FALSE(sandbox().exists(folder + name)) << name;
        }
        for (const std::string& name : c.kept) {
            EXPECT_TRUE(sandbox().exists(folder + name)) << name;
        }
        std::vector<std::string> logged;
        for (const std::string& line : am::testkit::LogCapture::instance().messages()) {
            // A match at position 0 makes this a test for the prefix. Other log lines of the same
            // period are left out, and the rest is compared in order.
            if (line.rfind("Delete file >> ", 0) == 0) {
                logged.push_back(line);
            }
        }
        EXPECT_EQ(logged, c.logs);
        EXPECT_EQ(syncs(), c.syncs);
        // An empty request in the table means that no list may be asked for.
        if (c.request.isEmpty()) {
            EXPECT_EQ(lists.count(), 0);
        } else {
            ASSERT_EQ(lists.count(), 1);
            EXPECT_EQ(lists.at(0), c.request);
        }
    }
    // The names in the table are relative to the card's folder, so the files on the USB memory are
    // checked here by their full paths.
    EXPECT_FALSE(sandbox().exists("/run/usb/THMS/PICT0001.JPG"));
    EXPECT_EQ(sandbox().readFile("/run/usb/MP4S/PICT0001.JPG"), "another file");
    // Deleting is done by the screen itself and the hub is not told, so no message may be waiting.
    EXPECT_TRUE(am::testkit::drainQueue(kEndpoint, kPoll).empty());
}

}  // namespace
