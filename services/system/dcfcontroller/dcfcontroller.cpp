// DCF controller: the DCIM folders of the SD card or the USB memory, their file lists and the next file name.
#include "dcfcontroller.h"

#include "am_log.h"
#include "am_path.h"
#include "dcfmedium.h"
#include "dcfnames.h"

#include <QDirIterator>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dcf {
namespace {

const QString kFirstOwnFolder = QStringLiteral("100_ZUVO");

// The device's mount point of a medium, "" for a value that names none.
QString mediumRoot(DCF_DEVICES device)
{
    switch (device) {
    case DCF_DEVICE_SD:
        return QStringLiteral("/run/sd");
    case DCF_DEVICE_USB:
        return QStringLiteral("/run/usb");
    default:
        return QString();
    }
}

QString hostPath(const QString& devicePath)
{
    return QString::fromStdString(am::devicePath(devicePath.toStdString()));
}

enum class eENTRY { MISSING, FOLDER, LINK, OTHER };

// What lies at a path, without following a link.
eENTRY entryAt(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return eENTRY::MISSING;
    }
    if (S_ISLNK(st.st_mode)) {
        return eENTRY::LINK;
    }
    return S_ISDIR(st.st_mode) ? eENTRY::FOLDER : eENTRY::OTHER;
}

std::list<std::string> toStdList(const QStringList& list)
{
    std::list<std::string> out;
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

}  // namespace

ClDcfController::ClDcfController(DCF_DEVICES device)
    : m_device(device == DCF_DEVICE_CURRENT ? DCF_DEVICE_SD : device), m_dcimDir(QString())
{
    scan_dcim(m_device);
}

QString ClDcfController::dcimDevicePath() const
{
    return mediumRoot(m_device) + QStringLiteral("/DCIM");
}

bool ClDcfController::makeFolder(const QString& name, const QString& logPath)
{
    if (!m_dcimDir.mkdir(name)) {
        LOG_ERROR("Failed mkdir : %s", qUtf8Printable(logPath));
        return false;
    }
    return true;
}

QStringList ClDcfController::subfolders() const
{
    // Links are left out: a folder on the medium is never followed out of it.
    return m_dcimDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

bool ClDcfController::scan_dcim(DCF_DEVICES device)
{
    if (device != DCF_DEVICE_CURRENT) {
        m_device = device;
    }
    const QString root = mediumRoot(m_device);
    if (root.isEmpty()) {
        LOG_ERROR("Failed scan : unknown medium %d", static_cast<int>(m_device));
        return false;
    }
    const QString dcim = dcimDevicePath();
    m_dcimDir.setPath(hostPath(dcim));

    // An unmounted medium is the empty mount point: files there would never reach the medium.
    const stMEDIUM_STATE_t medium = readMediumState(root.toStdString());
    if (!medium.mounted) {
        LOG_ERROR("Failed scan : %s is not mounted", qUtf8Printable(root));
        return false;
    }
    switch (entryAt(m_dcimDir.path())) {
    case eENTRY::LINK:
        LOG_ERROR("Failed scan : %s is a symbolic link", qUtf8Printable(dcim));
        return false;
    case eENTRY::MISSING:
        if (medium.readOnly) {
            LOG_ERROR("Failed mkdir : %s (%s is read-only)", qUtf8Printable(dcim), qUtf8Printable(root));
            return false;
        }
        if (!QDir().mkpath(m_dcimDir.path())) {
            LOG_ERROR("Failed mkdir : %s", qUtf8Printable(dcim));
            return false;
        }
        if (!makeFolder(kFirstOwnFolder, dcim + QStringLiteral("/") + kFirstOwnFolder)) {
            return false;
        }
        break;
    default:
        break;
    }

    const QStringList folders = subfolders();
    QStringList own;
    QStringList foreign;
    for (const QString& name : folders) {
        if (ownFolderNumber(name) > 0) {
            own.push_back(name);
        } else if (isForeignFolder(name)) {
            foreign.push_back(name);
        }
    }
    if (own.isEmpty()) {
        const QString logPath = dcim + QStringLiteral("/") + kFirstOwnFolder;
        if (medium.readOnly) {
            LOG_ERROR("Failed mkdir : %s (%s is read-only)", qUtf8Printable(logPath), qUtf8Printable(root));
            return false;
        }
        if (!makeFolder(kFirstOwnFolder, logPath)) {
            return false;
        }
        own.push_back(kFirstOwnFolder);
    }
    // Each scan lists what stands now: added to, the list would name every folder twice after a
    // second scan and keep one that has gone from the medium.
    m_ownDirList = own;
    m_dcfDirList = foreign + own;

    for (const QString& name : m_ownDirList) {
        LOG_DEBUG("%s", qUtf8Printable(name));
    }
    for (const QString& name : m_dcfDirList) {
        LOG_DEBUG("%s", qUtf8Printable(name));
    }
    return true;
}

stDCIMFILEINFO ClDcfController::getNextFileInfo(eCAMLINK_IMAGE_TYPE type, const std::string& extensionPattern)
{
    stDCIMFILEINFO info;
    if (m_ownDirList.isEmpty()) {
        return info;
    }
    QString folder = m_ownDirList.last();
    const QString dcim = dcimDevicePath();
    if (entryAt(m_dcimDir.filePath(folder)) != eENTRY::FOLDER) {
        scan_dcim(DCF_DEVICE_CURRENT);
        return info;
    }
    const QString root = mediumRoot(m_device);
    const stMEDIUM_STATE_t medium = readMediumState(root.toStdString());
    if (!medium.mounted || medium.readOnly) {
        LOG_ERROR("Failed next file : %s is %s", qUtf8Printable(root), medium.mounted ? "read-only" : "not mounted");
        return info;
    }
    const ClDcfFileMatcher matcher(ClDcfFileMatcher::eFORM::NEXT_FILE, QString::fromStdString(extensionPattern));
    if (!matcher.isValid()) {
        LOG_ERROR("Failed next file : extension pattern %s", extensionPattern.c_str());
        return info;
    }
    const QString prefix = type == 0 ? QStringLiteral("IMAG") : QStringLiteral("MOV_");
    const QString extension = type == 0 ? QStringLiteral("JPG") : QStringLiteral("MP4");

    // Every kind of entry counts, links and folders too, so the name given is never one that
    // already stands in the folder: a folder there would fail every capture under its name, a
    // link would lead the writer off the medium.
    // A plain listing: the folder may hold 9,999 names, and no type or file details are needed.
    int highest = 0;
    DIR* entries = ::opendir(QFile::encodeName(m_dcimDir.filePath(folder)).constData());
    if (entries == nullptr) {
        LOG_ERROR("Failed opendir : %s/%s", qUtf8Printable(dcim), qUtf8Printable(folder));
        return info;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_name[0] != '.') {  // hidden entries and the folder's own links
            highest = std::max(highest, matcher.fileNumber(QFile::decodeName(entry->d_name)));
        }
    }
    ::closedir(entries);

    int number = highest + 1;
    if (highest >= DCF_LAST_FILE_NUMBER) {
        const int folderNumber = ownFolderNumber(folder);
        if (folderNumber >= DCF_LAST_FOLDER_NUMBER) {
            LOG_ERROR("Failed create new dir. because this dir number was last number.");
            return info;
        }
        const QString next = QStringLiteral("%1_ZUVO").arg(folderNumber + 1);
        if (!m_dcimDir.mkdir(next)) {
            LOG_ERROR("Failed mkdir : %s/%s", qUtf8Printable(dcim), qUtf8Printable(next));
            return info;
        }
        m_ownDirList.push_back(next);
        folder = next;
        number = 1;
    }
    const QString name = QStringLiteral("%1%2.%3").arg(prefix).arg(number, 4, 10, QLatin1Char('0')).arg(extension);
    info.fullPath = (dcim + QStringLiteral("/") + folder + QStringLiteral("/") + name).toStdString();
    info.fileNumber = number;
    info.dcimPath = (QStringLiteral("DCIM/") + folder + QStringLiteral("/") + name).toStdString();
    info.dcimPath2 = (QStringLiteral("DCIM\\") + folder + QStringLiteral("\\") + name).toStdString();
    return info;
}

QStringList ClDcfController::getDcfFileList(const QString& folder, const QString& extensionPattern) const
{
    QStringList files;
    if (!m_dcfDirList.contains(folder, Qt::CaseSensitive)) {
        return files;
    }
    const QString path = m_dcimDir.filePath(folder);
    if (entryAt(path) != eENTRY::FOLDER) {
        return files;
    }
    const ClDcfFileMatcher matcher(ClDcfFileMatcher::eFORM::LISTED_FILE, extensionPattern);
    if (!matcher.isValid()) {
        LOG_ERROR("Failed file list : extension pattern %s", qUtf8Printable(extensionPattern));
        return files;
    }
    // Plain files only: a link is neither listed nor read through.
    QDirIterator entries(path, QDir::Files | QDir::NoSymLinks);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (matcher.fileNumber(name) > 0) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int r = a.compare(b, Qt::CaseInsensitive);
        return r != 0 ? r < 0 : a < b;
    });
    return files;
}

std::list<std::string> ClDcfController::getDcfFileList(const std::string& folder,
                                                       const std::string& extensionPattern) const
{
    return toStdList(getDcfFileList(QString::fromStdString(folder), QString::fromStdString(extensionPattern)));
}

std::list<std::string> ClDcfController::getDcfDirList() const
{
    return toStdList(m_dcfDirList);
}

}  // namespace dcf
