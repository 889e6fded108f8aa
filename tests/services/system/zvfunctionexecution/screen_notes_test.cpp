// Compare picture, microscope, pens, menu key and the screen's state notes.
#include "function_fixture.h"

namespace {

using namespace fetest;
using namespace request_words;

// Calls the screen-related operations of fe() and checks their traces: the command frames sent,
// the settings words in s(), the request bits and the JSON messages to the screen. Tests set the
// state words an operation depends on, call it, then compare the frames in exact order.
// markFrames() separates the frames of successive calls within a test.
class ScreenNotesTest : public FunctionTest {
protected:
    // The comparison and rotation words are cleared before the base teardown, so it runs with no
    // comparison active and no rotation set.
    void TearDown() override
    {
        s().iComparePictureState = 0;
        s().iRotationState = 0;
        FunctionTest::TearDown();
    }
    // Gives an empty string when nothing was sent, so a missing message fails the comparison
    // instead of reading from an empty list.
    std::string lastScreen() { return links.screen.empty() ? "" : links.screen.back().second; }
};

TEST_F(ScreenNotesTest, AUsbComparisonLoadsFilesIntoThePictureBuffers)
{
    ASSERT_TRUE(root().writeFile("/run/usb/pic.jpg", "JPEGDATA"));
    EXPECT_EQ(fe().setComparePictureFilePath("usb", "camera", "/run/usb/pic.jpg", "no path", "no path"), 0);
    // The last argument of the 0x100 frames is the slot, 0 to 3. Slot 1 holds the file and points
    // to the picture buffer; the other three hold plain words and share the text buffer at
    // 0x4FE90050.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kCompare, 0x100, 0x4FE90050, 0), F(kCompare, 0x100, 0xC9000000, 1),
                                                 F(kCompare, 0x100, 0x4FE90050, 2), F(kCompare, 0x100, 0x4FE90050, 3),
                                                 F(kCompare, 0x200, 1)}));
    // The picture buffer starts with a four-byte length, 8 for "JPEGDATA", and the file's bytes
    // follow at offset 4.
    EXPECT_EQ(sim().readMemory(0xC9000000, 4), am::testkit::wordBytes({8}));
    EXPECT_EQ(sim().readMemory(0xC9000004, 8), "JPEGDATA");
    // The text slots reuse one buffer, so only the last text written, that of slot 3, can still be
    // read here.
    EXPECT_EQ(sim().readText(0x4FE90050), "no path");
    EXPECT_EQ(s().iComparePictureState, 2);
    EXPECT_EQ(s().iComparePictureFile, 1);
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_COMPARE_THUMBNAIL, 1));
    EXPECT_EQ(links.screen.back().first, 27);
    EXPECT_EQ(lastScreen(), "{\"compare picture result\": \"success\", \"dest\": \"screen\", \"src\": \"system\"}");
}

TEST_F(ScreenNotesTest, AnSdComparisonWritesEveryPathThroughTheFilePathBuffer)
{
    ASSERT_TRUE(root().writeFile("/run/sd/DCIM/a.jpg", "A"));
    s().iRotationState = 180;
    EXPECT_EQ(fe().setComparePictureFilePath("sd", "/run/sd/DCIM/a.jpg", "no path", "no path", "no path"), 0);
    const auto sent = frames();
    // Four slot frames and the closing 0x200 make five. Although the rotation is 180, no picture
    // frame is added, unlike in the refusals below, where a "camera" slot is present.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent.back(), F(kCompare, 0x200, 0));
    EXPECT_EQ(s().iComparePictureState, 1);
    EXPECT_EQ(s().iComparePictureFile, 0);
    EXPECT_EQ(s().iPlaybackRotation, 0) << "no live area";
    EXPECT_EQ(machine().m_strComparePath[0], "/run/sd/DCIM/a.jpg");
}

TEST_F(ScreenNotesTest, RefusedComparisonsAnswerNg)
{
    ASSERT_TRUE(root().writeFile("/run/usb/empty.jpg", ""));
    ASSERT_TRUE(root().writeFile("/run/usb/ok.jpg", "X"));
    ASSERT_TRUE(root().writeFile("/usr/share/setting/secret", "S"));
    // The frames column counts what follows the turn upright. A bad medium is noticed before any
    // slot is sent, giving 0; a bad second path is noticed after the "camera" slot has gone out,
    // giving 1.
    struct {
        const char* media;
        const char* path2;
        const char* log;
        size_t frames;
    } cases[] = {
        {"", "no path", "media info is empty", 0},
        {"cd", "no path", "unspecified device", 0},
        {"usb", "/run/usb/empty.jpg", nullptr, 1},
        {"usb", "/run/usb/../../usr/share/setting/secret", nullptr, 1},
        {"usb", "/run/usb/missing.jpg", nullptr, 1},
        {"usb", "/usr/share/setting/secret", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path2);
        markFrames();
        // Set again on every pass so that each case starts rotated and has to send the turn first.
        s().iRotationState = 270;
        EXPECT_EQ(fe().setComparePictureFilePath(c.media, "camera", c.path2, "no path", "no path"), -1);
        EXPECT_EQ(lastScreen(), "{\"compare picture result\": \"ng\", \"dest\": \"screen\", \"src\": \"system\"}");
        // A null log marks the cases whose message text is not checked.
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log));
        }
        auto sent = frames();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), F(kPicture, 0x100, 2)) << "turned upright first";
        EXPECT_EQ(sent.size(), 1u + c.frames);
    }
    // A symbolic link out of the medium is refused too.
    ASSERT_EQ(symlink(root().hostPath("/usr/share/setting/secret").c_str(), root().hostPath("/run/usb/link.jpg").c_str()), 0);
    EXPECT_EQ(fe().setComparePictureFilePath("usb", "/run/usb/link.jpg", "no path", "no path", "no path"), -1);
    root().remove("/run/usb/link.jpg");
}

TEST_F(ScreenNotesTest, CompareStatesAndEndingAShownComparison)
{
    EXPECT_EQ(fe().setComparePictureState("compare select media"), 0);
    EXPECT_EQ(s().iComparePictureState, 3);
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_COMPARE_ON, 1));
    EXPECT_EQ(fe().setComparePictureState("sideways"), -1);
    EXPECT_TRUE(logged("no compare state"));
    // State 3, still choosing a medium, has put no comparison on the screen, so stopping resets
    // the state without sending a frame.
    EXPECT_EQ(fe().setStopComparePicture(), 0);
    EXPECT_TRUE(frames().empty()) << "nothing shown: only the off request";
    EXPECT_EQ(s().iComparePictureState, 0);
    // State 2 is a shown comparison: stopping it now sends the picture frame before the compare
    // frame 0x300, and raises event 4.
    s().iComparePictureState = 2;
    s().iFreezeState = 1;
    EXPECT_EQ(fe().setStopComparePicture(), 0);
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kPicture, 0x100, 2), F(kCompare, 0x300)}));
    EXPECT_EQ(links.events, std::vector<int>{4});
    s().iFreezeState = 0;
}

TEST_F(ScreenNotesTest, MicroscopeModeStartsAndRestores)
{
    s().iFreezeState = 1;
    EXPECT_EQ(fe().setMicroscopeState("on"), 0);
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kPicture, 0x100, 0), F(kEv, 0x100, 12), F(kZoom, 0x400, 12986),
                                                 F(kFocus, 0x400, 34816)}));
    EXPECT_EQ(s().iMicroscopeState, 1);
    markFrames();
    EXPECT_EQ(fe().setMicroscopeState("off"), 0);
    // Leaving repeats the first three commands with other values, kEv back from 12 to 9 and kZoom
    // from 12986 to 0, while the focus uses a different command, 0x500, in place of a position.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kPicture, 0x100, 2), F(kEv, 0x100, 9), F(kZoom, 0x400, 0),
                                                 F(kFocus, 0x500, 5)}));
    EXPECT_EQ(s().iMicroscopeState, 0);
    // Makes the fake side reject one of the commands, to show that the mode word and the result do
    // not depend on the camera accepting it.
    refuse(kEv, 0x100);
    EXPECT_EQ(fe().setMicroscopeState("on"), 0) << "stored even when a command failed";
    EXPECT_EQ(s().iMicroscopeState, 1);
    EXPECT_EQ(fe().setMicroscopeState("dim"), -1);
    s().iFreezeState = 0;
    s().iMicroscopeState = 0;
}

TEST_F(ScreenNotesTest, PenSettingsAndStateNotes)
{
    EXPECT_EQ(fe().setPen2Thickness("thick"), 0);
    EXPECT_EQ(setting("pen2 thickness"), "thick");
    EXPECT_EQ(s().iPen2Thickness, 2);
    EXPECT_EQ(fe().setPen2Thickness("bold"), -1);
    EXPECT_TRUE(logged("no parameter:bold"));
    // The refused word "bold" leaves the code stored by "thick" in place.
    EXPECT_EQ(s().iPen2Thickness, 2);
    EXPECT_EQ(fe().setSelectedPen("pen2"), 0);
    EXPECT_TRUE(logged("pen2 is selected"));
    EXPECT_EQ(fe().setSizeOfEraser("large"), 0);
    EXPECT_EQ(s().iEraserSize, 2);
    EXPECT_EQ(fe().setTabletAvailability("enable"), 0);
    EXPECT_EQ(s().iTabletAvailability, 1);
    EXPECT_EQ(fe().setTabletAvailability("maybe"), -1);
    EXPECT_EQ(fe().setHightlightState("on"), 0);
    EXPECT_EQ(s().iHighlightState, 1);
    // Words are matched with their case, so "On" is refused although "on" was accepted.
    EXPECT_EQ(fe().setHightlightState("On"), -1);
    EXPECT_EQ(fe().setHightlightState("off"), 0);
    EXPECT_EQ(fe().setDestinationNotify("EU"), 0);
    EXPECT_EQ(machine().m_strDestination, "EU");
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_DESTINATION_NOTIFY, 1));
    EXPECT_EQ(fe().setEnterNotify(), 0);
    EXPECT_EQ(lastScreen(), "{\"dest\": \"screen\", \"operation key notify\": \"enter\", \"src\": \"system\"}");
    s().iTabletAvailability = 0;
}

TEST_F(ScreenNotesTest, MenuKey)
{
    // With this input state and the tablet unavailable, the key is answered with an "ng" status,
    // yet the call itself still returns 0.
    s().iSwitchInputState = 11;
    s().iTabletAvailability = 0;
    EXPECT_EQ(fe().setMenuState(), 0);
    EXPECT_EQ(lastScreen(),
              "{\"dest\": \"screen\", \"menu\": {\"result\": \"\", \"status\": \"ng\"}, \"src\": \"system\"}");
    links.screen.clear();
    s().iSwitchInputState = 0;
    s().iRecordState = 1;
    // During recording the key is swallowed: the result is 0 but no message goes out, which is why
    // the list was cleared first.
    EXPECT_EQ(fe().setMenuState(), 0);
    EXPECT_TRUE(links.screen.empty());
    s().iRecordState = 0;
    EXPECT_EQ(fe().setMenuState(), 0);
    EXPECT_EQ(lastScreen(), "{\"dest\": \"screen\", \"screen\": \"main menu\", \"src\": \"system\"}");
    // A sender that fails is passed on as the call's result.
    links.senderResult = -1;
    EXPECT_EQ(fe().setMenuState(), -1);
}

}  // namespace
