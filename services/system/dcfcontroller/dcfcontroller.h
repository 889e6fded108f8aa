// DCF controller: the DCIM folders of the SD card or the USB memory, their file lists and the next file name.
#pragma once

#include "zuvocamlink_frame.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <list>
#include <string>

namespace dcf {

enum DCF_DEVICES {
    DCF_DEVICE_CURRENT = 0,  // the medium already set (scan_dcim only)
    DCF_DEVICE_SD = 1,       // "/run/sd/DCIM"
    DCF_DEVICE_USB = 2,      // "/run/usb/DCIM"
};

// The next file. Paths are the device's: open fullPath through am::devicePath. The empty record
// (empty texts, number 0) means that no name could be given.
struct stDCIMFILEINFO {
    std::string fullPath;   // /run/sd/DCIM/100_ZUVO/IMAG0001.JPG
    int32_t fileNumber = 0; // 1 to 9999
    std::string dcimPath;   // DCIM/100_ZUVO/IMAG0001.JPG
    std::string dcimPath2;  // DCIM\100_ZUVO\IMAG0001.JPG
};

// One medium as it was when the controller scanned it: created for one task and deleted after
// it. It creates the DCIM folder and own folders it needs, never a file: the caller writes the
// file under the name it gets, which is free only until someone creates it. Not thread-safe.
class ClDcfController {
public:
    explicit ClDcfController(DCF_DEVICES device);
    ~ClDcfController() = default;
    ClDcfController(const ClDcfController&) = delete;
    ClDcfController& operator=(const ClDcfController&) = delete;

    // Points the controller at the device (0: the one set), creates DCIM and "100_ZUVO" when
    // missing and fills the folder lists. False when the medium is not mounted, a folder that
    // is missing cannot be created, or the DCIM folder is a symbolic link.
    bool scan_dcim(DCF_DEVICES device);

    // Name and paths of the next file of the kind (0 still picture, else movie) in the last
    // own folder, opening the next folder when that one holds number 9999.
    stDCIMFILEINFO getNextFileInfo(eCAMLINK_IMAGE_TYPE type, const std::string& extensionPattern);

    // The DCF files of one folder of the folder list, sorted by name without regard to case.
    QStringList getDcfFileList(const QString& folder, const QString& extensionPattern) const;
    std::list<std::string> getDcfDirList() const;
    std::list<std::string> getDcfFileList(const std::string& folder, const std::string& extensionPattern) const;

    // The folder list: other cameras' folders, then the own ones, each group in name order.
    const QStringList& dcfDirList() const { return m_dcfDirList; }
    DCF_DEVICES device() const { return m_device; }

private:
    // The device's own path of the DCIM folder (for logs and results) and its path here.
    QString dcimDevicePath() const;
    bool makeFolder(const QString& name, const QString& logPath);
    QStringList subfolders() const;

    DCF_DEVICES m_device;
    QStringList m_dcfDirList;
    QStringList m_ownDirList;
    QDir m_dcimDir;
};

}  // namespace dcf
