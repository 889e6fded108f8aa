// Picture checker: the entries of a thumbnail page checked for playability on a thread of their own.
#include "clalert_check.h"

#include "ClScreenMsgProc.h"

#include <QFileInfo>

clalert_check::clalert_check(QObject* parent) : QObject(parent) {}

clalert_check::~clalert_check() = default;

int clalert_check::isOversizedPicture(const QString& path)
{
    // The model's picture reader: the EXIF directory's size, or a JFIF picture's frame header.
    return ClScreenMsgProc::checkPictureSize(path);
}

int clalert_check::playability(const QString& entry, QString* path)
{
    QString file = entry;
    file.remove(QStringLiteral("image://image_provider_thumbnail/"));
    file.remove(QStringLiteral("image://image_provider/"));
    *path = file;
    // Resource pictures (the camera tile) live in the program, media files below the device root.
    const QFileInfo info(file.startsWith(QLatin1Char(':')) ? file : ClScreenMsgProc::mediaFile(file));
    if (!info.exists() || info.size() < 1) {
        return 1;
    }
    if (file.endsWith(QLatin1String(".THM"), Qt::CaseInsensitive)) {
        return 0;
    }
    return isOversizedPicture(file);
}

void clalert_check::thumbnail_alert_get()
{
    for (const QString& entry : qAsConst(m_listFilePath)) {
        QString path;
        const int result = playability(entry, &path);
        emit alert_check_end(path, result);
    }
    emit sigClosed();
}
