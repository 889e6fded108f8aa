// Any request of the hub through panelward's message map: an id of the map (or none), any length field, any bytes.
#include "screen_fuzz_support.h"

#include "ClDrawImage.h"
#include "panelward.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// An overlay that takes every call, so the handlers' overlay paths run too.
class ClQuietOverlay : public ClDrawImage {
public:
    void setBusy(bool) override {}
    void setWaitCount(int) override {}
    void setWaitTime(int) override {}
    void hidePenCursor() override {}
    void drawMenu(int) override {}
    int currentPage() const override { return 1; }
    void rewriteAllIcon() override {}
    QString menuDisplayMode() const override { return QStringLiteral("TabletCameraMode"); }
    void changeMenuDisplayMode(const QString&) override {}
    void eraseMenu() override {}
    void resetAssistantMode(bool) override {}
    void setBrightnessRepeat(int) override {}
    void setClearPending(bool raised) override { m_bPending = raised; }
    bool isUsbRebinding() const override { return m_bPending; }
    bool isClearPending() const override { return m_bPending; }
    void iconClearScreen(int) override {}
    void toggleMenuDisplay() override {}
    void operateKeyUp() override {}
    void operateKeyDown() override {}
    void operateKeyLeft() override {}
    void operateKeyRight() override {}
    void operateKeyEnter() override {}
    void startUsbInputEvent() override {}
    void stopUsbInputEvent() override { ClScreenMsgProc::instance()->m_bTabletConnected.store(false); }

    bool m_bPending = false;
};

class FuzzService : public apps_service::AbstService {
public:
    FuzzService() : AbstService(ZMQ_REP) {}
    using AbstService::dispatchRequest;
};

}  // namespace

// Input: one byte for the id (an entry of the map, or an id outside it), one for the overlay,
// four for the length field, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) {
        return 0;
    }
    screen_fuzz::model();
    static ClQuietOverlay overlay;
    static FuzzService service;
    static const bool registered = [] {
        screen_fuzz::writeFile("/run/shm/camera.conf", reinterpret_cast<const unsigned char*>(""), 0);
        return service.registerMsgmap(apps_service::panelward::kMsgmap, apps_service::panelward::kMsgmapCount) == 0;
    }();
    if (!registered) {
        abort();
    }
    const std::size_t entry = data[0] % (apps_service::panelward::kMsgmapCount + 1);
    ClDrawImage::m_pDrawImage.store((data[1] & 1) != 0 ? &overlay : nullptr);
    overlay.m_bPending = (data[1] & 2) != 0;

    stIPCHEADER_t request;
    std::memset(&request, 0, sizeof(request));
    request.id = entry < apps_service::panelward::kMsgmapCount ? apps_service::panelward::kMsgmap[entry].id : 77;
    std::memcpy(&request.length, data + 2, sizeof(request.length));
    std::memcpy(request.data, data + 6, std::min(size - 6, sizeof(request.data)));

    // The loop answers every request once, from the queue or with id -1: a handler adds at
    // most one record (its failure), and none for an id outside the map.
    const std::size_t before = service.queuedCount();
    service.dispatchRequest(request);
    const std::size_t added = service.queuedCount() - before;
    if (added > (entry < apps_service::panelward::kMsgmapCount ? 1U : 0U)) {
        abort();
    }
    QCoreApplication::processEvents();
    ClDrawImage::m_pDrawImage.store(nullptr);
    return 0;
}
