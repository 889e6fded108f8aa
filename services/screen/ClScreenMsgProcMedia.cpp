// Screen model media setters: file lists and dates, deletion, comparison, focus, playback and the brightness panel.
#include "ClScreenMsgProc.h"

#include "am_command.h"
#include "am_log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Turns the screen's media requests into messages for the hub and signals for the rest of the
// program. Paths may arrive with an image provider prefix; the helpers strip it, test the name and
// derive the file number, movie name or list type a request needs. Setters that keep a value store
// it first, then send a JSON body or emit a signal, so listeners find the new value in place. File
// lists go round in a loop: a type request or a deletion emits sigSendListFilePath, and
// slotRecvListFilePath judges an empty answer by the type stored earlier.
const QString kThumbnailPrefix = QStringLiteral("image://image_provider_thumbnail/");
const QString kImagePrefix = QStringLiteral("image://image_provider/");
// Has no trailing slash; relativeToCard adds one, so what it strips from a card path is the
// provider prefix followed by "/run/sd/".
const QString kSdMount = QStringLiteral("/run/sd");

// The exact, case-sensitive names that may start a list request; they match the names
// listAfterDelete returns.
bool isListType(const QString& type)
{
    return type == QLatin1String("SDimage") || type == QLatin1String("SDvideo") || type == QLatin1String("USBimage");
}

// The part after the last occurrence of the separator (case ignored); the whole text without one.
QString lastPieceAfter(const QString& text, const QString& separator)
{
    const int at = text.lastIndexOf(separator, -1, Qt::CaseInsensitive);
    return at < 0 ? text : text.mid(at + separator.size());
}

// The part before the first occurrence of the separator (case ignored); the whole text without one.
QString cutBefore(const QString& text, const QString& separator)
{
    const int at = text.indexOf(separator, 0, Qt::CaseInsensitive);
    return at < 0 ? text : text.left(at);
}

// Takes the path by value because QString::replace edits in place; the caller's string stays as it
// was.
QString withBackslashes(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A card path relative to the card's root; a USB path keeps its absolute form.
QString relativeToCard(QString path)
{
    // The long forms go first. If the bare thumbnail prefix were removed before them, "/run/sd/"
    // would no longer follow a prefix and would stay in the result.
    path.remove(kThumbnailPrefix + kSdMount + QLatin1Char('/'));
    path.remove(kImagePrefix + kSdMount + QLatin1Char('/'));
    path.remove(kThumbnailPrefix);
    return path;
}

// Four word characters, four digits and the extension, as in "ABCD0012.JPG". The pattern is not
// anchored, so it may fit anywhere in a path, and the extension must be all upper or all lower
// case. The static object is compiled once, on the first call.
const QRegularExpression& jpgName()
{
    static const QRegularExpression pattern(QStringLiteral("\\w{4}\\d{4}\\.(JPG|jpg)"));
    return pattern;
}

// Cannot fit a name that ends in ".JPG", nor can jpgName fit ".JPEG", so the two tell the
// spellings apart.
const QRegularExpression& jpegName()
{
    static const QRegularExpression pattern(QStringLiteral("\\w{4}\\d{4}\\.(JPEG|jpeg)"));
    return pattern;
}

// One sync of the file systems after each deleted file, as the device runs it.
void deleteFile(const QString& path)
{
    // Goes through mediaFile just as mediaExists does, so the file that was checked is the file
    // removed. A failed removal is only logged, and the sync runs either way.
    const bool removed = QFile::remove(ClScreenMsgProc::mediaFile(path));
    LOG_DEBUG("Delete file >> %s >> %s", path.toUtf8().constData(), removed ? "OK" : "NG");
    am::runCommand({"/bin/sync"});
}

bool mediaExists(const QString& path)
{
    return QFileInfo::exists(ClScreenMsgProc::mediaFile(path));
}

}  // namespace

// ---- path rules ----

bool ClScreenMsgProc::playParameters(const QString& url, QJsonObject* parameters)
{
    // A path that holds both markers counts as card media, and so does one that holds neither.
    const bool usb = url.contains(QLatin1String("/usb/")) && !url.contains(QLatin1String("/sd/"));
    const QString media = usb ? QStringLiteral("usb") : QStringLiteral("sd");
    const QString path = relativeToCard(url);
    QString type;
    QString number;
    QString filePath;
    // Both marks may sit in different parts of the path. On the card, "DCIM/100_ZUVO/IMAG0001.JPG"
    // gives type "jpg", number "0001" and file path "DCIM\100_ZUVO\IMAG0001.JPG". This test must
    // precede the general name rule below, which such a name would also satisfy.
    if (path.contains(QLatin1String("IMAG"), Qt::CaseInsensitive) &&
        path.contains(QLatin1String("_ZUVO"), Qt::CaseInsensitive)) {
        if (usb) {
            type = QStringLiteral("jpg");
            // On USB the number keeps the extension, "0001.JPG" for the example above, and the
            // path keeps its forward slashes.
            number = lastPieceAfter(path, QStringLiteral("IMAG"));
            filePath = path;
        } else {
            // The type decides which extension is cut from the number, so it has to be set first.
            type = jpegName().match(path).hasMatch() ? QStringLiteral("jpeg") : QStringLiteral("jpg");
            number = cutBefore(lastPieceAfter(path, QStringLiteral("IMAG")),
                               type == QLatin1String("jpeg") ? QStringLiteral(".JPEG") : QStringLiteral(".JPG"));
            filePath = withBackslashes(path);
        }
    } else if (path.contains(QLatin1String("MOV_"), Qt::CaseInsensitive) &&
               path.contains(QLatin1String("_ZUVO"), Qt::CaseInsensitive)) {
        type = QStringLiteral("mp4");
        // "MOV_0001.THM" gives "0001". The path handed in names the thumbnail, while the file path
        // sent names the movie, "MOV_0001.MP4".
        number = cutBefore(lastPieceAfter(path, QStringLiteral("MOV_")), QStringLiteral(".THM"));
        // The replacement works on a copy because path is const here.
        filePath = withBackslashes(QString(path).replace(QLatin1String("THM"), QLatin1String("MP4")));
    } else if (jpgName().match(path).hasMatch() || jpegName().match(path).hasMatch()) {
        // The JPG rule comes first; the extension is cut where its pattern first fits.
        const bool jpeg = !jpgName().match(path).hasMatch();
        const QRegularExpressionMatch name = (jpeg ? jpegName() : jpgName()).match(path);
        type = jpeg ? QStringLiteral("jpeg") : QStringLiteral("jpg");
        // The four characters where the name pattern fits serve as the separator: for
        // "DCIM/100ABCDE/ABCD0012.JPG" that is "ABCD", and the text after its last occurrence is
        // "0012.JPG".
        number = lastPieceAfter(path, path.mid(name.capturedStart(), 4));
        if (usb) {
            filePath = path;
        } else {
            static const QRegularExpression jpgExtension(QStringLiteral(".(JPG|jpg)"));
            static const QRegularExpression jpegExtension(QStringLiteral(".(JPEG|jpeg)"));
            const QRegularExpressionMatch extension = (jpeg ? jpegExtension : jpgExtension).match(path);
            if (extension.hasMatch()) {
                // The extension is taken from the path as written, 4 characters for ".JPG" or 5
                // for ".JPEG", so "0012.JPG" becomes "0012".
                number = cutBefore(number, path.mid(extension.capturedStart(), jpeg ? 5 : 4));
            }
            filePath = withBackslashes(path);
        }
    } else {
        // The parameters are left untouched here; the caller must test the result before sending
        // them.
        return false;
    }
    parameters->insert(QStringLiteral("file path"), filePath);
    parameters->insert(QStringLiteral("file number"), number);
    parameters->insert(QStringLiteral("media"), media);
    parameters->insert(QStringLiteral("playback type"), type);
    return true;
}

// Only the extension names the movie: a "THM" elsewhere in the path may belong to another file.
QString ClScreenMsgProc::movieOfThumbnail(const QString& path, bool upperCase)
{
    // The null result means "not a movie thumbnail"; set_I1_delete_files tests it with isEmpty.
    if (!path.endsWith(QLatin1String(".THM"), Qt::CaseInsensitive)) {
        return {};
    }
    // Drops the four characters of ".THM" and adds the asked spelling: "MOV_0001.THM" becomes
    // "MOV_0001.MP4" or "MOV_0001.mp4".
    return path.left(path.size() - 4) + (upperCase ? QLatin1String(".MP4") : QLatin1String(".mp4"));
}

// Names the list to fetch again once a file is gone. Pictures are tested before movies, so a
// picture stays "SDimage" even if a folder name contains "THM". A path that fits no rule, such as
// a movie on USB, gives a null string and no list is requested.
QString ClScreenMsgProc::listAfterDelete(const QString& path)
{
    static const QRegularExpression picture(QStringLiteral("\\w{4}\\d{4}\\.(JPG|JPEG|jpg|jpeg)"));
    const bool isPicture = picture.match(path).hasMatch();
    if (path.contains(QLatin1String("sd")) && isPicture) {
        return QStringLiteral("SDimage");
    }
    if (path.contains(QLatin1String("sd")) && (path.contains(QLatin1String("MP4"), Qt::CaseInsensitive) ||
                                              path.contains(QLatin1String("THM"), Qt::CaseInsensitive))) {
        return QStringLiteral("SDvideo");
    }
    if (path.contains(QLatin1String("usb")) && isPicture) {
        return QStringLiteral("USBimage");
    }
    return {};
}

// ---- file lists, dates, deletion ----

void ClScreenMsgProc::set_I1_type_req_file(const QString& type)
{
    // Stored even when the type is no list type, and before the signal, because
    // slotRecvListFilePath reads it to judge an empty answer.
    m_strTypeReqFile = type;
    if (isListType(type)) {
        emit sigSendListFilePath(type, 0, QStringLiteral("NoDeleteMode"));
    }
}

// Only a null path suppresses the signal; an empty but non-null one is still passed on.
void ClScreenMsgProc::set_I1_type_req_datetime(const QString& path)
{
    m_strTypeReqDateTime = path;
    if (!path.isNull()) {
        emit sigSendImageDateTime(path);
    }
}

// Works off m_listDelete and leaves it empty on both routes. With remove false the entries are
// only logged as cancelled and no file is touched.
void ClScreenMsgProc::set_I1_delete_files(bool remove)
{
    if (!remove || m_listDelete.isEmpty()) {
        while (!m_listDelete.isEmpty()) {
            LOG_DEBUG("Delete file >> %s >> Cancel", m_listDelete.first().toUtf8().constData());
            m_listDelete.removeFirst();
        }
        return;
    }
    m_bDeleteFiles = false;
    // Declared outside the loop because the last entry, with its prefix stripped, selects the list
    // to request afterwards.
    QString path;
    while (!m_listDelete.isEmpty()) {
        path = m_listDelete.first();
        if (path.contains(kThumbnailPrefix)) {
            path.remove(kThumbnailPrefix);
        } else if (path.contains(kImagePrefix)) {
            path.remove(kImagePrefix);
        }
        // For a thumbnail the movie goes first and the thumbnail after it. The upper-case
        // extension is tried before the lower-case one; for a picture the name is empty and only
        // the file itself is deleted.
        QString movie = movieOfThumbnail(path, true);
        if (!movie.isEmpty() && !mediaExists(movie)) {
            movie = movieOfThumbnail(path, false);
        }
        // Checked again because the lower-case name may not exist either.
        if (!movie.isEmpty() && mediaExists(movie)) {
            deleteFile(movie);
        }
        if (mediaExists(path)) {
            deleteFile(path);
        }
        // Dropped whether or not the deletion worked, so a file that cannot be removed does not
        // keep the loop running.
        m_listDelete.removeFirst();
    }
    const QString list = listAfterDelete(path);
    if (!list.isEmpty()) {
        emit sigSendListFilePath(list, 0, QStringLiteral("DeleteMode"));
    }
}

// ---- comparison ----

void ClScreenMsgProc::setCompareFiles(QStringList compare_files)
{
    // One slot per picture, null until filled. A slot still null after the loop means an entry was
    // missing or its name not accepted, and then nothing is sent.
    QString results[4];
    QString media = QStringLiteral("sd");
    for (int i = 0; i < compare_files.size() && i < 4; ++i) {
        const QString& entry = compare_files[i];
        // An entry without either marker leaves the value from the entries before it; the last
        // value is the one sent for the whole set.
        if (entry.contains(QLatin1String("/sd/"))) {
            media = QStringLiteral("sd");
        } else if (entry.contains(QLatin1String("/usb/"))) {
            media = QStringLiteral("usb");
        }
        // These two words stand in for a file and are passed on as they are, so they must be
        // caught before the file checks.
        if (entry == QLatin1String("camera") || entry == QLatin1String("no path")) {
            results[i] = entry;
            continue;
        }
        if (entry.isNull()) {
            LOG_ERROR("filepath_play is NULL");
            return;
        }
        QString file = entry;
        file.remove(kImagePrefix);
        file.remove(kThumbnailPrefix);
        // The file is looked up by its path without prefix, while the reference sent is built from
        // the full entry.
        const QFileInfo info(mediaFile(file));
        if (!info.exists()) {
            LOG_ERROR("filepath_play is not exist");
            return;
        }
        if (info.size() <= 0) {
            LOG_ERROR("filepath_play size is 0");
            return;
        }
        const QString reference = relativeToCard(entry);
        const bool accepted = (reference.contains(QLatin1String("IMAG"), Qt::CaseInsensitive) &&
                               reference.contains(QLatin1String("_ZUVO"), Qt::CaseInsensitive)) ||
                              jpgName().match(reference).hasMatch() || jpegName().match(reference).hasMatch();
        if (accepted) {
            results[i] = media == QLatin1String("sd") ? withBackslashes(reference) : reference;
        }
    }
    // With three entries, results[3] is still null and the method returns here without a message.
    for (const QString& result : results) {
        if (result.isNull()) {
            return;
        }
    }
    QJsonObject parameters;
    for (int i = 0; i < 4; ++i) {
        // The members count from one: results[0] goes out as "file path1", results[3] as "file
        // path4".
        parameters.insert(QStringLiteral("file path%1").arg(i + 1), results[i]);
    }
    parameters.insert(QStringLiteral("media"), media);
    send(IPC_SCREEN_START_COMPARE_PICTURE_SET, indentedBody(QStringLiteral("compare param"), parameters));
}

// ---- focus ----

void ClScreenMsgProc::set_C1_1(const QString& word)
{
    LOG_DEBUG("set_C1_1");
    // "Onepush" gives 0 and "Continuous" gives 2; other text, including an empty string, gives 1.
    const int mode = word == QLatin1String("Onepush") ? 0 : word == QLatin1String("Continuous") ? 2 : 1;
    storeCopy(&stAllSettingValue_t::iAfModeState, mode);
    send(IPC_SCREEN_AFMODE_SET,
         indentedBody(QStringLiteral("focus"), QJsonObject{{QStringLiteral("autofocus mode"), mode}}));
    emit changedSetting();
}

// The sign selects the member and the size becomes its value: -3 sends "near" 3, 5 sends "far" 5,
// and 0 sends "far" 0.
void ClScreenMsgProc::set_manualfocus(int step)
{
    // -step in 64 bits: the lowest int has no positive twin.
    const QJsonObject focus = step < 0 ? QJsonObject{{QStringLiteral("near"), -static_cast<qint64>(step)}}
                                       : QJsonObject{{QStringLiteral("far"), step}};
    send(IPC_SCREEN_FOCUS_SET, indentedBody(QStringLiteral("focus"), focus));
}

void ClScreenMsgProc::set_af_area(const QString& area)
{
    // The member keeps the text as received, while the hub gets a number; toInt yields 0 for text
    // that is not a number.
    m_strAfArea = area;
    send(IPC_SCREEN_FOCUS_SET,
         indentedBody(QStringLiteral("focus"), QJsonObject{{QStringLiteral("af area"), area.toInt(nullptr, 10)}}));
}

// ---- the hub's stop requests ----

namespace {

// Shared by the stop handlers below, which differ only in the signal they pass. A signal is an
// ordinary member function, so it can be called through a member pointer. Only the exact word
// "off" emits it.
void executeStop(const std::string& word, ClScreenMsgProc* model, void (ClScreenMsgProc::*stop)())
{
    if (word == "off") {
        emit(model->*stop)();
    } else {
        LOG_ERROR("no parameter:%s", word.c_str());
    }
}

}  // namespace

void ClScreenMsgProc::highlightExecute(const std::string& word) { executeStop(word, this, &ClScreenMsgProc::stopHighlight); }
void ClScreenMsgProc::maskExecute(const std::string& word) { executeStop(word, this, &ClScreenMsgProc::stopMask); }
void ClScreenMsgProc::microscopeExecute(const std::string& word)
{
    executeStop(word, this, &ClScreenMsgProc::stopMicroscope);
}
void ClScreenMsgProc::comparepictureExecute(const std::string& word)
{
    executeStop(word, this, &ClScreenMsgProc::stopComparepicture);
}
void ClScreenMsgProc::compareResultNotified() {}

// ---- the file list ----

void ClScreenMsgProc::slotRecvListFilePath(QVariant list, QString mode)
{
    // A variant that cannot be converted gives an empty list and takes the same path as a real
    // empty answer.
    const QStringList files = list.toStringList();
    if (files.isEmpty()) {
        // A snapshot, so both mount states are judged from the same copy.
        const stAllSettingValue_t s = settings();
        const bool sdType = m_strTypeReqFile == QLatin1String("SDimage") || m_strTypeReqFile == QLatin1String("SDvideo");
        // An empty list on a medium that has gone away, or after a deletion, returns to the camera.
        if ((s.iSdMountState == 0 && sdType) || (s.iUsbMountState == 0 && m_strTypeReqFile == QLatin1String("USBimage"))) {
            // The comparison's media selection stays open when its medium is gone; the new empty
            // list still reaches it below.
            if (m_iCurrentScreen.load() != QML_SCENE_INPUT_SELECTMEDIA_COMPARISON) {
                set_state_input(QStringLiteral("Camera"));
            }
        } else if (mode == QLatin1String("DeleteMode")) {
            set_state_input(QStringLiteral("Camera"));
        }
    }
    // Set before both signals, so a slot that reads the list finds the new one.
    m_listFilePath = files;
    LOG_DEBUG("filePath_update");
    emit changedSetting();
    emit getFilePath_update();
}

// ---- brightness panel ----

void ClScreenMsgProc::set_B1_1(bool on)
{
    LOG_DEBUG("set_B1_1");
    storeCopy(&stAllSettingValue_t::iLightingState, on ? 1 : 0);
    send(IPC_SCREEN_LIGHTINGSWITCH_ACTION, compactBody("light switch", on ? 1 : 0));
    emit changedSetting();
}

// The level is only sent; unlike set_B1_1 this changes no settings copy and emits no
// changedSetting.
void ClScreenMsgProc::set_B1_2(int brightness)
{
    LOG_DEBUG("set_B1_2");
    send(IPC_SCREEN_BRIGHTNESS_SET, compactBody("brightness", brightness));
}

void ClScreenMsgProc::set_B1_3(bool on)
{
    LOG_DEBUG("set_B1_3");
    send(IPC_SCREEN_ANTIREFLECTION_ACTION, compactBody("antireflection", on ? 1 : 0));
}

// ---- movie playback ----

void ClScreenMsgProc::set_play_point(const QString& text)
{
    // Hours, minutes and seconds: "01:02:03" becomes 3600 + 120 + 3 = 3723. Parts after the third
    // are ignored, and one that is not a number counts as 0.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3) {
        LOG_ERROR("Invalid parameter");
        return;
    }
    // Widened before multiplying, since 596524 hours already exceed a 32-bit int when turned into
    // seconds.
    const qint64 seconds = qint64(parts[0].toInt()) * 3600 + qint64(parts[1].toInt()) * 60 + parts[2].toInt();
    send(IPC_SCREEN_PLAYPOINT_SET, compactBody("play point", seconds));
    emit changedSetting();
}

namespace {

// Links a word from the screen to a message and its one-member body. The value is a Json because
// some commands carry text and others a number.
struct stVideoControl_t {
    const char* word;
    int id;
    const char* member;
    am::json::Json value;
};

}  // namespace

void ClScreenMsgProc::set_I1_video_control(const QString& word)
{
    static const stVideoControl_t kControls[] = {
        {"Play", IPC_SCREEN_PLAY_ACTION, "play", ""},
        {"Pause", IPC_SCREEN_PAUSE_ACTION, "pause", ""},
        {"Stop", IPC_SCREEN_STOP_ACTION, "stop", ""},
        {"RepeatOn", IPC_SCREEN_REPEATMODE_SET, "repeat mode", 1},
        {"RepeatOff", IPC_SCREEN_REPEATMODE_SET, "repeat mode", 0},
        {"VolUp", IPC_SCREEN_VOLUME_SET, "playback volume", "up"},
        {"VolDown", IPC_SCREEN_VOLUME_SET, "playback volume", "down"},
    };
    LOG_DEBUG("set_I1_video_control >> %s", word.toUtf8().constData());
    for (const stVideoControl_t& control : kControls) {
        if (word == QLatin1String(control.word)) {
            // The first exact match is sent and ends the search; an unknown word leaves only the
            // log line above.
            send(control.id, compactBody(control.member, control.value), false);
            return;
        }
    }
}

void ClScreenMsgProc::set_show_thumbnail_device(QString thumbnail_device)
{
    static const char* const kDevices[][2] = {
        {"SDstillthum", "sd still thumbnail"},
        {"SDvideothum", "sd video thumbnail"},
        {"USBstillthum", "usb still thumbnail"},
    };
    LOG_DEBUG("set_show_thumbnail_device >> %s", thumbnail_device.toUtf8().constData());
    // Matches exactly, including case; an unlisted name sends nothing.
    for (const auto& device : kDevices) {
        if (thumbnail_device == QLatin1String(device[0])) {
            send(IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY, compactBody("thumbnail device", device[1]), false);
            return;
        }
    }
}

// ---- the picture to play ----

int ClScreenMsgProc::thumbnail_alert_get(QString play_path)
{
    // The stripped copy is for the size check only; the signal below carries the path as it was
    // given.
    QString path = play_path;
    path.remove(kThumbnailPrefix);
    // A movie thumbnail needs no check.
    const int result = path.endsWith(QLatin1String(".THM")) ? 0 : checkPictureSize(path);
    emit changedSetting();
    // Emitted for a result of 0 as well, so a listener must look at the value and not take the
    // signal itself as an alert.
    emit sigFilePathPlayAlert(play_path, result);
    LOG_DEBUG("[iRet]:%d", result);
    return result;
}

// Stores the path, then lets it pass three gates: a size of at least 1, a name playParameters
// accepts, and a result of 0 from thumbnail_alert_get. Only then is the play message sent.
void ClScreenMsgProc::set_filepath_play(const QString& path)
{
    // Stored before the size query, which is given no path of its own.
    m_strFilePathPlay = path;
    if (get_size_play_file() < 1) {
        // An empty path clears the selection quietly; only a real path without content leads to
        // the failure scene.
        if (!path.isEmpty()) {
            LOG_ERROR("filepath_play size is 0");
            set_state_scene(QStringLiteral("state_play_failure"));
        }
        return;
    }
    QJsonObject parameters;
    if (playParameters(path, &parameters)) {
        const QString body = indentedBody(QStringLiteral("play param"), parameters);
        LOG_DEBUG("%s", body.toUtf8().constData());
        if (thumbnail_alert_get(path) == 0) {
            send(IPC_SCREEN_PLAYPARAM_SET, body, false);
        }
    }
    emit changedSetting();
}
