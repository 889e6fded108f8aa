// Answers to the LAN's "get" requests for the picture and operation settings and the version texts.
#include "clNwCmdExecutor.h"

#include "clNwCmdExecutorInternal.h"

#include "am_log.h"

using am::json::Json;
using namespace nw_executor;

namespace {

// Each stField ties a member of the settings block to the name used in logs and refusals, and the
// word tables turn stored codes into LAN words. Most answers only hand a request word, a field and
// a table to codeAnswer; contrast and contour correction go out as plain numbers. The version and
// image mask answers read several members, so they take one copy of the block and build an object
// from it.
constexpr stField kWol{"iWolSettingState", &stAllSettingValue_t::iWolSettingState};
constexpr stField kAutoLock{"iAutoLock", &stAllSettingValue_t::iAutoLock};
constexpr stField kSettingMenuButton{"iSettingMenuButton", &stAllSettingValue_t::iSettingMenuButton};
constexpr stField kContrast{"iContrastState", &stAllSettingValue_t::iContrastState};
constexpr stField kContour{"iContourCorrectState", &stAllSettingValue_t::iContourCorrectState};
constexpr stField kMask{"iMaskState", &stAllSettingValue_t::iMaskState};
constexpr stField kMaskX{"iMaskStateStartX", &stAllSettingValue_t::iMaskStateStartX};
constexpr stField kMaskY{"iMaskStateStartY", &stAllSettingValue_t::iMaskStateStartY};
constexpr stField kMaskWidth{"iMaskStateWidth", &stAllSettingValue_t::iMaskStateWidth};
constexpr stField kMaskHeight{"iMaskStateHeight", &stAllSettingValue_t::iMaskStateHeight};
constexpr stField kImageMode{"iImageModeState", &stAllSettingValue_t::iImageModeState};
constexpr stField kWhiteBalance{"iWhitebalanceState", &stAllSettingValue_t::iWhitebalanceState};
constexpr stField kDigitalZoom{"iDigitalzoomModeState", &stAllSettingValue_t::iDigitalzoomModeState};
constexpr stField kAfMode{"iAfModeState", &stAllSettingValue_t::iAfModeState};
constexpr stField kAutoPowerOn{"iAutoPowerOn", &stAllSettingValue_t::iAutoPowerOn};
constexpr stField kFreezeImage{"iFreezeImageState", &stAllSettingValue_t::iFreezeImageState};

// Shared by every on/off setting here. A stored code outside the table, say 2 in iAutoLock, is
// refused with "Unknown iAutoLock: 2" and -3. Like the other word tables it is built during static
// initialisation, so no request may be answered before that has finished.
const std::vector<stCodeWord> kOnOff = {{0, "off"}, {1, "on"}};
const std::vector<stCodeWord> kAfModeWords = {
    {AF_MODE_SETTING_ONCE, "one shot"},
    {AF_MODE_SETTING_ZOOM_SYNC, "zoom sync"},
};
// These spellings go out on the LAN as they stand, "whiteblack" included, so editing one changes
// what clients receive.
const std::vector<stCodeWord> kImageModeWords = {
    {IMAGE_MODE_SETTING_STANDARD, "standard"},   {IMAGE_MODE_SETTING_EMPHASIS, "emphasis"},
    {IMAGE_MODE_SETTING_COLOR, "color"},         {IMAGE_MODE_SETTING_BLACK_WHITE, "whiteblack"},
    {IMAGE_MODE_SETTING_PROJECTOR, "projector"},
};
const std::vector<stCodeWord> kWhiteBalanceWords = {
    {WHITE_BALANCE_SETTING_AUTO, "auto"},       {WHITE_BALANCE_SETTING_ONE_PUSH, "one push"},
    {WHITE_BALANCE_SETTING_FLUORESCENT_LAMP, "f-lamp"}, {WHITE_BALANCE_SETTING_OUTDOOR, "outdoor"},
    {WHITE_BALANCE_SETTING_INDOOR, "indoor"},
};

// A version text: up to its first NUL, never past the field.
struct stVersionText {
    // Member name in the version answer; name below serves only the log line.
    const char* key;
    const char* name;
    // The array size is part of the pointer's type, so a field of another length does not compile
    // as a row. That keeps the SETTING_VERSION_TEXT_SIZE passed in getVersion true for every row.
    char (stAllSettingValue_t::*member)[SETTING_VERSION_TEXT_SIZE];
};

// getVersion loops over this table, so a new row is enough to add a text to both the answer and
// the log.
constexpr stVersionText kVersions[] = {
    {"kernel", "cVerKernel", &stAllSettingValue_t::cVerKernel},
    {"lens", "cVerLens", &stAllSettingValue_t::cVerLens},
    {"main", "cVerMain", &stAllSettingValue_t::cVerMain},
    {"panel", "cVerPanel", &stAllSettingValue_t::cVerPanel},
};

}  // namespace

Json ClNetworkCommandExecutor::getWolSetting(Json request)
{
    return codeAnswer("wol setting", request, kWol, kOnOff);
}

Json ClNetworkCommandExecutor::getLockSetting(Json request)
{
    return codeAnswer("lock", request, kAutoLock, kOnOff);
}

Json ClNetworkCommandExecutor::getSettingMenuButton(Json request)
{
    return codeAnswer("setting menu button", request, kSettingMenuButton, kOnOff);
}

Json ClNetworkCommandExecutor::getVersion(Json request)
{
    return answer("version", request, kGet, [this](const std::string&) {
        // One copy serves all four texts, so they belong to the same state of the block even if
        // the service thread replaces it meanwhile.
        const stAllSettingValue_t block = settings();
        Json versions = Json::object();
        for (const auto& version : kVersions) {
            const std::string text = am::json::fieldText(block.*version.member, SETTING_VERSION_TEXT_SIZE);
            LOG_DEBUG("%s: %s", version.name, text.c_str());
            versions[version.key] = text;
        }
        return versions;
    });
}

// No table and no range check apply here: whatever number the block holds is answered.
Json ClNetworkCommandExecutor::getContrast(Json request)
{
    return numberAnswer("contrast", request, kGet, kContrast);
}

Json ClNetworkCommandExecutor::getContourCorrects(Json request)
{
    return numberAnswer("contour correction", request, kGet, kContour);
}

Json ClNetworkCommandExecutor::getImageMask(Json request)
{
    return answer("image mask", request, kGet, [this](const std::string&) {
        // The mask's state and its rectangle come from one copy; separate reads could pair an old
        // corner with a new size.
        const stAllSettingValue_t block = settings();
        // An unknown state throws here, before the position is read, so the client gets an error
        // and never a half-filled mask.
        const std::string draw = codeWord(readField(block, kMask), kMask, kOnOff);
        const int64_t x = readField(block, kMaskX);
        const int64_t y = readField(block, kMaskY);
        // The block holds start and size, while the answer gives start and end corners: x 100, y
        // 50, width 200 and height 80 become [100, 50, 300, 130]. Widening happens on assignment,
        // before the sums; x 2147483647 with width 1 gives 2147483648, where an int32 sum would
        // overflow.
        const int64_t width = readField(block, kMaskWidth);
        const int64_t height = readField(block, kMaskHeight);
        // In 64 bits, so that stored values near the int32 end give their true edges.
        return Json{{"draw", draw}, {"position", Json::array({x, y, x + width, y + height})}};
    });
}

// Answers the same field as "draw" in the image mask answer, but from a copy of its own, so two
// requests in a row can differ if the settings change between them.
Json ClNetworkCommandExecutor::getImageMaskState(Json request)
{
    return codeAnswer("image mask state", request, kMask, kOnOff);
}

Json ClNetworkCommandExecutor::getImageMode(Json request)
{
    return codeAnswer("image mode", request, kImageMode, kImageModeWords);
}

Json ClNetworkCommandExecutor::getWhiteBalance(Json request)
{
    return codeAnswer("white balance", request, kWhiteBalance, kWhiteBalanceWords);
}

Json ClNetworkCommandExecutor::getDigitalZoomMode(Json request)
{
    return codeAnswer("digital zoom", request, kDigitalZoom, kOnOff);
}

// The word "focus" asks for the stored auto focus mode, answered as "one shot" or "zoom sync".
Json ClNetworkCommandExecutor::getAutoFocusMode(Json request)
{
    return codeAnswer("focus", request, kAfMode, kAfModeWords);
}

Json ClNetworkCommandExecutor::getAutoPowerOn(Json request)
{
    return codeAnswer("auto power on", request, kAutoPowerOn, kOnOff);
}

// A refusal names the field, iFreezeImageState, and not the request word, which matters when
// searching the logs.
Json ClNetworkCommandExecutor::getLCDImageModeAtFreeze(Json request)
{
    return codeAnswer("freeze at lcd image", request, kFreezeImage, kOnOff);
}
