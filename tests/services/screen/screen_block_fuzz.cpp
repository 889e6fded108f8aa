// Fuzz target: any pair of settings blocks through the screen model's refresh, then every property read.
#include "screen_fuzz_support.h"

#include <QMetaProperty>

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    ClScreenMsgProc& model = screen_fuzz::model();
    stAllSettingValue_t blocks[2] = {};
    std::memcpy(blocks, data, std::min(size, sizeof(blocks)));
    for (const stAllSettingValue_t& block : blocks) {
        model.updateSettingValue(&block);
        const QMetaObject* meta = model.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            meta->property(i).read(&model);
        }
        model.isLiveOrOsdScreen();
        model.getComparisonScreenType();
    }
    QCoreApplication::processEvents();  // the queued lock resets
    return 0;
}
