// DCF names: folder and file names read from a medium, taken as numbers or refused.
#include "dcfnames.h"

#include <algorithm>

namespace dcf {
namespace {

// Names of other extensions are judged each time once this many are known, so that a medium
// full of odd names cannot grow the table without end.
constexpr int kMaxJudgedExtensions = 64;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isNameCharacter(QChar c)
{
    const ushort u = c.unicode();
    return isAsciiDigit(c) || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

// `upper`: an upper-case ASCII word.
bool equalsIgnoringAsciiCase(const QStringRef& text, QLatin1String upper)
{
    if (text.size() != upper.size()) {
        return false;
    }
    for (int i = 0; i < text.size(); ++i) {
        ushort u = text.at(i).unicode();
        if (u >= 'a' && u <= 'z') {
            u = static_cast<ushort>(u - ('a' - 'A'));
        }
        if (u != static_cast<uchar>(upper.at(i).toLatin1())) {
            return false;
        }
    }
    return true;
}

// Three digits, the first 1 to 9: the folder number, -1 for any other start.
int folderNumber(const QString& name)
{
    if (name.size() < 3 || name.at(0).unicode() < '1' || name.at(0).unicode() > '9' || !isAsciiDigit(name.at(1)) ||
        !isAsciiDigit(name.at(2))) {
        return -1;
    }
    return (name.at(0).unicode() - '0') * 100 + (name.at(1).unicode() - '0') * 10 + (name.at(2).unicode() - '0');
}

}  // namespace

int ownFolderNumber(const QString& name)
{
    if (name.size() != 8 || name.midRef(3) != QLatin1String("_ZUVO")) {
        return -1;
    }
    return folderNumber(name);
}

bool isForeignFolder(const QString& name)
{
    return name.size() == 8 && folderNumber(name) > 0 && name.midRef(3) != QLatin1String("_ZUVO") &&
           std::all_of(name.begin() + 3, name.end(), isNameCharacter);
}

ClDcfFileMatcher::ClDcfFileMatcher(eFORM form, const QString& extensionPattern)
    : m_form(form),
      m_extension(QRegularExpression::anchoredPattern(QStringLiteral("(?:") + extensionPattern + QStringLiteral(")")),
                  QRegularExpression::CaseInsensitiveOption)
{
}

bool ClDcfFileMatcher::leadMatches(const QString& name) const
{
    if (m_form == eFORM::NEXT_FILE) {
        const QStringRef lead = name.leftRef(4);
        return equalsIgnoringAsciiCase(lead, QLatin1String("IMAG")) ||
               equalsIgnoringAsciiCase(lead, QLatin1String("MOV_"));
    }
    return std::all_of(name.begin(), name.begin() + 4, isNameCharacter);
}

bool ClDcfFileMatcher::extensionMatches(const QString& extension) const
{
    const auto judged = m_judged.constFind(extension);
    if (judged != m_judged.constEnd()) {
        return judged.value();
    }
    const bool matches = m_extension.match(extension).hasMatch();
    if (m_judged.size() < kMaxJudgedExtensions) {
        m_judged.insert(extension, matches);
    }
    return matches;
}

int ClDcfFileMatcher::fileNumber(const QString& name) const
{
    // lead (4), digits (4), "." (1), extension
    if (name.size() < 9 || !leadMatches(name) || name.at(8) != QLatin1Char('.')) {
        return -1;
    }
    int number = 0;
    for (int i = 4; i < 8; ++i) {
        if (!isAsciiDigit(name.at(i))) {
            return -1;
        }
        number = number * 10 + (name.at(i).unicode() - '0');
    }
    if (number == 0 || !extensionMatches(name.mid(9))) {
        return -1;
    }
    return number;
}

}  // namespace dcf
