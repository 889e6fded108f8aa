// Fuzz target: any 1548 bytes as an event-service message (an id of the event map, data with or without
// its NUL) through the readers, the resolution and result tables and the screen's format notice.
#include "connecter_fuzz.h"
#include "eventReaders.h"

#include "am_json.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Runs once, before the first input; the last argument 1 replaces a value inherited from the
    // environment.
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

namespace {

using namespace event_reader;

const int kEventIds[] = {1, 402, 403, 404, 405};

// A code outside the list aborts, and so does a non-negative code without a log text: 3 fails with
// any log, 4 fails with a null one, while -1 may come with no log.
void checkResolution(const stMONITOR_RESOLUTION_t& monitor)
{
    static const int kCodes[] = {-1, 1, 2, 4, 5, 7, 8};
    bool known = false;
    for (int code : kCodes) {
        known = known || monitor.code == code;
    }
    if (!known || (monitor.code >= 0 && monitor.log == nullptr)) {
        std::abort();
    }
}

// Every notice for the screen is one whole JSON text that fits its field with the NUL.
void checkNotice(const stIPCHEADER_t& notice)
{
    const std::string text = am::json::fieldText(notice.data, sizeof(notice.data));
    // The size test keeps one byte of the field for the NUL, and length must count the text
    // without it. Parsing comes last, so a text cut in the middle of an escape or a brace still
    // aborts here.
    if (notice.id != IPC_SYSTEM_SCREEN_STATUS_NOTIFY || text.size() > IPC_DATA_SIZE - 1 ||
        notice.length != static_cast<int32_t>(text.size()) || !am::json::parse(text).is_object()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const connecter_fuzz::ClFuzzRecord input(data, size, kEventIds);
    const connecter_reader::stMESSAGE_t message = input.read();
    // Id 1 needs no JSON body, so it ends here, as does a message addressed elsewhere; the readers
    // below see only bodies meant for this service.
    if (input.id() == 1 || !connecter_reader::isForSystem(message, CONNECTER_SITE)) {
        return 0;
    }
    const Json& body = message.body;
    switch (input.id()) {
    case 402: {
        const auto reading = readRtosEventNotice(body);
        if (!reading.args) {
            connecter_fuzz::checkRefusal(reading.refusal);
        } else if (reading.args->miniEvent != 0 && reading.args->miniEvent != 1 && reading.args->miniEvent != 2 &&
                   reading.args->miniEvent != 32) {
            std::abort();
        }
        break;
    }
    case 403: {
        const auto reading = readStatusChanged(body);
        if (!reading.args) {
            connecter_fuzz::checkRefusal(reading.refusal);
        } else if (reading.args->change == eSTATUS_CHANGE::HdmiConnect ||
                   reading.args->change == eSTATUS_CHANGE::RgbConnect) {
            // 0 and 1 are the normal and full aspects of the event table; 2 stands for any other
            // aspect, which must also give a listed code.
            for (int aspect : {0, 1, 2}) {
                checkResolution(hdmiResolution(reading.args->text, aspect));
            }
            checkResolution(rgbResolution(reading.args->text));
        }
        break;
    }
    case 404: {
        const auto reading = readProcessFinished(body);
        if (!reading.args) {
            connecter_fuzz::checkRefusal(reading.refusal);
            // Leaves before args is dereferenced below, since a refused reading holds none.
            break;
        }
        const stPROCESS_RESULT_t& report = *reading.args;
        const bool ok = report.status && *report.status == "ok";
        // Checked for each job read, also when status is missing: ok is then false, and the
        // failure entry needs its log text too.
        if (resultBit(report.job, ok).log == nullptr) {
            std::abort();
        }
        if (report.job == eJOB::Video && report.result) {
            videoLimitBit(*report.result);
        }
        // Without a status no notice is built; a missing result becomes an empty string, which
        // must still give a whole notice.
        if (report.job == eJOB::Format && report.status) {
            checkNotice(formatNotice(ok, report.result.value_or(std::string())));
        }
        break;
    }
    case 405:
        readExternalHdmiEvent(body);
        break;
    default:
        break;
    }
    return 0;
}
