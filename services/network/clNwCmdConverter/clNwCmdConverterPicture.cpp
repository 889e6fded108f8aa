// LAN picture commands: contour correction and contrast, digital zoom, white balance, image mode, image mask.
#include "clNwCmdConverter.h"

#include "clNwCmdConversion.h"
#include "networkMessageIds.h"

#include <cstdint>

using Json = am::json::Json;

namespace {

// Shared by contour correction and contrast, so a change here moves both.
constexpr int kHighestPictureLevel = 10;
constexpr int kDefaultPictureLevel = 5;

// Used where the state travels as a number. The "draw" entry of "image mask" has the same two
// words but keeps them as text.
const WordTable kOffOnCodes = {{"off", 0}, {"on", 1}};
// The codes are part of the message, so a new word needs a new number and the existing ones must
// not shift.
const WordTable kWhiteBalanceWords = {{"auto", 0}, {"one push", 1}, {"f-lamp", 2}, {"outdoor", 3}, {"indoor", 4}};
const WordTable kImageModeWords = {
    {"standard", 0}, {"emphasis", 1}, {"color", 2}, {"whiteblack", 3}, {"projector", 4}};

// Counts coordinates: two corners with two numbers each.
constexpr std::size_t kCorners = 4;
// Inclusive, and 64 bits wide to match the differences it is compared with.
constexpr int64_t kLargestMaskSide = 127;

}  // namespace

int ClNetworkCommandConverter::convertIpcContourCorrectionCmd(const Json& request, Json& out)
{
    AM_CONVERSION("contour correction");
    return convertLevel(conversion, kHighestPictureLevel, kDefaultPictureLevel, IPC_NETWORK_CONTOURCORRECT_SET,
                        eBody::request);
}

int ClNetworkCommandConverter::convertIpcContrastCmd(const Json& request, Json& out)
{
    AM_CONVERSION("contrast");
    return convertLevel(conversion, kHighestPictureLevel, kDefaultPictureLevel, IPC_NETWORK_CONTRAST_SET,
                        eBody::request);
}

int ClNetworkCommandConverter::convertIpcDigitalZoomCmd(const Json& request, Json& out)
{
    AM_CONVERSION("digital zoom");
    return convertWord(conversion, "digital zoom", kOffOnCodes, IPC_NETWORK_DIGITALZOOM_SET);
}

int ClNetworkCommandConverter::convertIpcWhiteBalanceCmd(const Json& request, Json& out)
{
    AM_CONVERSION("white balance");
    return convertWord(conversion, "white balance", kWhiteBalanceWords, IPC_NETWORK_WB_SET);
}

int ClNetworkCommandConverter::convertIpcImageModeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("image mode");
    return convertWord(conversion, "image mode", kImageModeWords, IPC_NETWORK_IMAGEMODE_SET);
}

int ClNetworkCommandConverter::convertIpcImageMaskStateCmd(const Json& request, Json& out)
{
    AM_CONVERSION("image mask state");
    return convertWord(conversion, "image mask state", kOffOnCodes, IPC_NETWORK_IMAGEMASK_STATE_SET);
}

// The client's two corners become the first corner and the size; the size is worked out in 64 bits, so
// numbers near the int32 ends cannot wrap into range.
int ClNetworkCommandConverter::convertIpcImageMaskCmd(const Json& request, Json& out)
{
    AM_CONVERSION("image mask");
    return conversion.run([&] {
        const Json& value = conversion.value();
        // A value that is not an object is refused with the whole request, whereas the later
        // checks hand over the value alone.
        if (!value.is_object()) {
            conversion.refuse(request);
        }
        // Both keys must be known to exist before the const operator[] below looks them up.
        if (!value.contains("draw") || !value.contains("position")) {
            conversion.refuse(value);
        }
        const Json& draw = value["draw"];
        const Json& position = value["position"];
        if (!draw.is_string() || !position.is_array()) {
            conversion.refuse(value);
        }
        if (draw != "off" && draw != "on") {
            conversion.refuse(value);
        }
        // The loop and the differences below index four entries without further checks, so the
        // size is settled first.
        if (position.size() != kCorners) {
            conversion.refuse(value);
        }
        int64_t corner[kCorners];
        for (std::size_t i = 0; i < kCorners; ++i) {
            if (!position[i].is_number()) {
                conversion.refuse(value);
            }
            corner[i] = am::json::intValue(position[i]);
        }
        // Entries 0 and 2 give the width, 1 and 3 the height. In 32 bits, -2147483648 minus
        // 2147483647 would wrap to 1 and pass as a width; here it stays negative.
        const int64_t width = corner[2] - corner[0];
        const int64_t height = corner[3] - corner[1];
        // Corners in the wrong order give a negative side and are refused, not swapped. A side of
        // 0 is allowed, and 127 is the last accepted one.
        if (width < 0 || height < 0 || width > kLargestMaskSide || height > kLargestMaskSide) {
            conversion.refuse(value);
        }
        // [10, 20, 60, 50] leaves as [10, 20, 50, 30]. The first corner goes as sent, and the
        // casts lose nothing because both sides are at most 127.
        out = Json::object(
            {{"image mask",
              Json::object({{"draw", draw},
                             {"position", Json::array({position[0], position[1], static_cast<int>(width),
                                                       static_cast<int>(height)})}})}});
        return IPC_NETWORK_IMAGEMASK_SET;
    });
}
