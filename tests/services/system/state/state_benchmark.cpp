// The live camera's record start to the recording state's first camera-link command on the state table rig,
// against the bare exchange of that command, and a judge call with nothing pending; the forced return to the
// camera's entry, and the USB-video preparation's stream configuration, against as many bare camera-link
// exchanges; one picture change of the SD still playback against its two camera-link commands alone; the
// still capture's start from the live camera (medium, two df runs, DCF scan, path, three commands) against a
// live-camera tick with nothing pending, the three bare exchanges and one df run.
#include "camera.h"
#include "clEventConnecter.h"
#include "clNetworkConnecter.h"
#include "clScreenConnecter.h"
#include "clSerialConnecter.h"
#include "clStreamConnecter.h"
#include "hub_rig.h"
#include "playbackMedia.h"
#include "requestWords.h"
#include "stillPlaybackSd.h"
#include "zuvocamlink.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

using hubrig::HubRigEnvironment;

ClStateMachine& machine()
{
    return *ClStateMachine::s_pInstance;
}

am::testkit::RtosSim& sim()
{
    return hubtest::HubEnvironment::world()->sim;
}

// Every queued message of T out to its fake service (one exchange each).
template <typename T>
void drain(const char* word)
{
    auto& peer = HubRigEnvironment::service(word);
    for (int i = 0; i < 200; ++i) {
        const size_t before = peer.received().size();
        T::getInstance()->receiver();
        if (peer.received().size() == before) {
            break;
        }
    }
    peer.clear();
}

void drainAll()
{
    drain<clScreenConnecter>("screen");
    drain<clSerialConnecter>("serial");
    drain<clEventConnecter>("event");
    drain<clNetworkConnecter>("network");
    drain<clStreamConnecter>("stream");
}

// The recording state's first command refused, so its start ends right after it.
void refuseFirstCaptureCommand()
{
    sim().addRule({{"main", 0x10D00}, {"sub", 0x100}, {"action", "refuse"}, {"count", 1}});
}

void BM_RecordStartToFirstCameraLinkCommand(benchmark::State& state)
{
    hubrig::ClTestState maker(STATE_NONE);
    for (auto _ : state) {
        state.PauseTiming();
        sim().clearRules();
        refuseFirstCaptureCommand();
        machine().replaceCurrentState(maker.createState(STATE_CAMERA));
        drainAll();
        const uint64_t mark = sim().logNext();
        state.ResumeTiming();

        ClStateMachine::setRequest(request_words::REQ_RECORD_START, 0, 1);
        machine().runStateTick();

        state.PauseTiming();
        const auto frames = sim().log(mark, 1);
        if (frames.size() != 1 || frames[0].value("main", 0u) != 0x10D00u || frames[0].value("sub", 0u) != 0x100u ||
            machine().currentStateIdOfTick() != STATE_MOVIE_RECORDING) {
            state.SkipWithError("the tick did not reach the recording state's first command alone");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordStartToFirstCameraLinkCommand)->Unit(benchmark::kMicrosecond);

void BM_BareFirstCameraLinkCommand(benchmark::State& state)
{
    unsigned int words[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        sim().clearRules();
        refuseFirstCaptureCommand();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ClZuvoZodo::getInstance()->setVideoConfVideoCaptureEnable(2, 0, words));
    }
}
BENCHMARK(BM_BareFirstCameraLinkCommand)->Unit(benchmark::kMicrosecond);

// The forced return's construction and initialize() in one tick's work; its camera-link frames counted.
void BM_ForceCameraInitialize(benchmark::State& state)
{
    hubrig::ClTestState maker(STATE_NONE);
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim().clearRules();
        drainAll();
        const uint64_t mark = sim().logNext();
        state.ResumeTiming();

        AbstState* forced = maker.createState(STATE_FORCE_CAMERA);
        benchmark::DoNotOptimize(forced->initialize());

        state.PauseTiming();
        frames = static_cast<double>(sim().log(mark).size());
        AbstState::forgetState(forced);
        delete forced;
        ClStateMachine::setRequest(request_words::REQ_RESOLUTION_CHANGE, 0, 0);
        state.ResumeTiming();
    }
    state.counters["camlink_frames"] = frames;
}
BENCHMARK(BM_ForceCameraInitialize)->Unit(benchmark::kMicrosecond);

// The USB-video preparation's construction and initialize() for an fhd MJPEG stream at 30 frames/s (the
// tick it runs in is late by this much); its camera-link frames counted.
void BM_UvcPreparationInitialize(benchmark::State& state)
{
    hubrig::ClTestState maker(STATE_NONE);
    stAllSettingValue_t& block = *machine().m_pSettingBlock;
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim().clearRules();
        drainAll();
        block.iUvcFormat = 2;
        block.iUvcSpeed = 0;
        block.iUvcResolution = 4;
        block.iUvcFramerate = 1;
        block.iUvcUsecase = 1;
        block.iVideoCapSize = 2;
        block.iUvcStillCapSize = 1;
        const uint64_t mark = sim().logNext();
        state.ResumeTiming();

        AbstState* preparation = maker.createState(STATE_PREPARATION_FOR_UVC);
        benchmark::DoNotOptimize(preparation->initialize());

        state.PauseTiming();
        frames = static_cast<double>(sim().log(mark).size());
        AbstState::forgetState(preparation);
        delete preparation;
        state.ResumeTiming();
    }
    state.counters["camlink_frames"] = frames;
}
BENCHMARK(BM_UvcPreparationInitialize)->Unit(benchmark::kMicrosecond);

// Bare live-mode commands, as many as the argument: 13 (the steps of the forced return's entry), 16 (the
// frames of the USB-video preparation) and 21 (the frames of the forced return's entry).
void BM_BareCameraLinkExchanges(benchmark::State& state)
{
    unsigned int words[4] = {0, 0, 0, 0};
    sim().clearRules();
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            benchmark::DoNotOptimize(ClZuvoZodo::getInstance()->setChangeMode(2, words));
        }
    }
}
BENCHMARK(BM_BareCameraLinkExchanges)->Arg(3)->Arg(13)->Arg(16)->Arg(21)->Unit(benchmark::kMicrosecond);

void BM_LiveCameraJudgeWithNothingPending(benchmark::State& state)
{
    ClStateCamera camera;
    machine().m_uiRequest[0] = 0;
    machine().m_uiRequest[1] = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.judgeNextStateTransition());
    }
}
BENCHMARK(BM_LiveCameraJudgeWithNothingPending)->Unit(benchmark::kNanosecond);

// The SD playback shown and ready for a picture change: a good start, its first tick, the report.
bool readySdPlayback()
{
    auto& root = hubtest::HubEnvironment::world()->root;
    if (!root.writeFile("/proc/mounts", "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n") ||
        !root.writeFile("/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", "picture")) {
        return false;
    }
    machine().m_pSettingBlock->iSdMountState = 1;
    {
        std::lock_guard<std::mutex> lock(machine().m_mtxRequestFields);
        machine().m_strPlaybackFilePath = "DCIM\\100_ZUVO\\ZUVO0001.JPG";
        machine().m_iPlaybackFileNumber = 1;
        machine().m_strPlaybackType = "jpeg";
    }
    hubrig::ClTestState maker(STATE_NONE);
    sim().clearRules();
    machine().replaceCurrentState(maker.createState(STATE_STILL_PLAYBACK_SD));
    machine().runStateTick();
    drainAll();
    return machine().currentStateIdOfTick() == STATE_STILL_PLAYBACK_SD;
}

void BM_SdPictureChange(benchmark::State& state)
{
    if (!readySdPlayback()) {
        state.SkipWithError("the SD playback did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ClStateMachine::setRequest(request_words::REQ_PLAYBACK_STILL_SUCCESS, 0, 1);
        machine().runStateTick();
        const uint64_t mark = sim().logNext();
        state.ResumeTiming();

        ClStateMachine::setRequest(request_words::REQ_SD_STILL_PLAYBACK, 0, 1);
        machine().runStateTick();

        state.PauseTiming();
        const auto frames = sim().log(mark, 1);
        if (frames.size() != 2 || frames[1].value("main", 0u) != 0x50300u ||
            machine().currentStateIdOfTick() != STATE_STILL_PLAYBACK_SD) {
            state.SkipWithError("the picture change did not send its two commands and stay");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SdPictureChange)->Unit(benchmark::kMicrosecond);

void BM_BarePictureChangeCommands(benchmark::State& state)
{
    unsigned int words[4] = {0, 0, 0, 0};
    sim().clearRules();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClZuvoZodo::getInstance()->setPlaybackFilePath(1, "jpeg", words));
        benchmark::DoNotOptimize(ClZuvoZodo::getInstance()->setStillPlayback(0, words));
    }
}
BENCHMARK(BM_BarePictureChangeCommands)->Unit(benchmark::kMicrosecond);

// The live camera's tick that serves a still request: the still capture made and started, up to its capture
// command. The card mounted with room, its DCF folders made anew for each start.
void BM_StillCaptureStart(benchmark::State& state)
{
    auto& root = hubtest::HubEnvironment::world()->root;
    if (!root.writeFile("/proc/mounts", "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n") ||
        !root.writeFile("/tmp/df", "/run/sd 7741440 3870720 3870720\n")) {
        state.SkipWithError("no card");
        return;
    }
    stAllSettingValue_t& block = *machine().m_pSettingBlock;
    hubrig::ClTestState maker(STATE_NONE);
    for (auto _ : state) {
        state.PauseTiming();
        sim().clearRules();
        std::filesystem::remove_all(root.hostPath("/run/sd/DCIM"));
        block.iSaveDestination = 0;
        block.iSdMountState = 1;
        block.iZoomState = 0;
        block.iFreezeState = 0;
        machine().replaceCurrentState(maker.createState(STATE_CAMERA));
        drainAll();
        const uint64_t mark = sim().logNext();
        state.ResumeTiming();

        ClStateMachine::setRequest(request_words::REQ_STILL_CAPTURE, 0, 1);
        machine().runStateTick();

        state.PauseTiming();
        const auto frames = sim().log(mark, 1);
        if (frames.empty() || frames.back().value("main", 0u) != 0x50300u || frames.back().value("sub", 0u) != 0x400u ||
            machine().currentStateIdOfTick() != STATE_STILL_CAPTURE) {
            state.SkipWithError("the tick did not start the still capture");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StillCaptureStart)->Unit(benchmark::kMicrosecond);

// One df run of the sandbox's stand-in, as the still capture makes two.
void BM_DfRun(benchmark::State& state)
{
    std::string output;
    for (auto _ : state) {
        benchmark::DoNotOptimize(playback_media::runDf("/run/sd", output));
    }
}
BENCHMARK(BM_DfRun)->Unit(benchmark::kMicrosecond);

void BM_LiveCameraTickWithNothingPending(benchmark::State& state)
{
    hubrig::ClTestState maker(STATE_NONE);
    sim().clearRules();
    machine().replaceCurrentState(maker.createState(STATE_CAMERA));
    drainAll();
    machine().m_uiRequest[0] = 0;
    machine().m_uiRequest[1] = 0;
    for (auto _ : state) {
        machine().runStateTick();
    }
}
BENCHMARK(BM_LiveCameraTickWithNothingPending)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Error lines only: the info and debug lines of each command would measure the log file. The
    // capture sets its target first; the logger reads the level at its first line, after this.
    hubtest::LogCapture::instance();
    setenv("AM_CAMERA_LOG_LEVEL", "error", 1);
    HubRigEnvironment rig;
    rig.SetUp();
    if (ClStateMachine::s_pInstance == nullptr || ClStateMachine::s_pInstance->m_pSettingBlock == nullptr) {
        return 1;
    }
    ClZuvoFunctionExecution::setLinks(&HubRigEnvironment::links());
    drainAll();
    benchmark::RunSpecifiedBenchmarks();
    sim().clearRules();
    rig.TearDown();
    benchmark::Shutdown();
    return 0;
}
