// Zoom converter: the lens's zoom position as the magnification reported to remote clients.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

class clZoomPositionConverter {
public:
    clZoomPositionConverter();
    virtual ~clZoomPositionConverter();
    clZoomPositionConverter(const clZoomPositionConverter&) = delete;
    clZoomPositionConverter& operator=(const clZoomPositionConverter&) = delete;

    // 1.0 at the wide end, about 12 at the end of the optical range, at most 288.
    double calcMagnification(int position);

private:
    // Focal length of a position, one function per table row, keyed by the row's position.
    std::map<int32_t, std::function<double(int32_t)>> m_ConvertFunctions;
};
