// DCF names: folder and file names read from a medium, taken as numbers or refused.
#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>

namespace dcf {

constexpr int DCF_FIRST_FOLDER_NUMBER = 100;
constexpr int DCF_LAST_FOLDER_NUMBER = 999;
constexpr int DCF_LAST_FILE_NUMBER = 9999;

// The number of an own folder ("100_ZUVO" -> 100, case counts), -1 for any other name.
int ownFolderNumber(const QString& name);

// A folder of another camera: three digits (the first 1 to 9) and five digits, letters or "_"
// that are not "_ZUVO" (case counts).
bool isForeignFolder(const QString& name);

// File names of a folder, compared without regard to case and as whole names (a trailing line
// feed is part of the name): four lead characters, four digits other than 0000, "." and an
// extension matching the extension pattern, a regular-expression alternative that the callers
// give as a constant ("(MP4|JPG|JPEG)") and that is taken unchanged. A folder holds thousands
// of names with a handful of extensions, so each extension is judged once. Not thread-safe.
class ClDcfFileMatcher {
public:
    enum class eFORM {
        NEXT_FILE,    // "IMAG" or "MOV_": the names that count for the next number
        LISTED_FILE,  // any four digits, letters or "_": the names the file lists give
    };

    ClDcfFileMatcher(eFORM form, const QString& extensionPattern);

    // False when the extension pattern is not a regular expression.
    bool isValid() const { return m_extension.isValid(); }

    // The file number 1 to 9999, -1 for a name of another form.
    int fileNumber(const QString& name) const;

private:
    bool leadMatches(const QString& name) const;
    bool extensionMatches(const QString& extension) const;

    eFORM m_form;
    QRegularExpression m_extension;
    mutable QHash<QString, bool> m_judged;  // extension -> matches
};

}  // namespace dcf
