// Where the settings loader takes the versions of the front-panel boards from: the key scanner's seam.
#pragma once

#include <string>

// The key scanner answers these from its SPI devices; the hub sets its scanner at start.
class AbstPanelVersionSource {
public:
    virtual ~AbstPanelVersionSource() = default;
    // RGB-output FPGA version, up to eight characters; "" when no transfer answered.
    virtual std::string getRgbEnFpgaVersion() = 0;
    // Touch-sensor board version number; 0 until the sensor has answered.
    virtual int getTouchSensorVersion() = 0;
};
