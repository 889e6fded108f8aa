// DCF names: folder and file names read from a medium, taken as numbers or refused.
#include "dcfnames.h"

namespace dcf {
namespace {

// Anchored as whole names: a plain "$" would also match before a final line feed.
const QRegularExpression& ownFolderPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern("[1-9][0-9][0-9]_ZUVO"));
    return pattern;
}

const QRegularExpression& foreignFolderPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern("[1-9][0-9][0-9](?!_ZUVO)[0-9_A-Za-z]{5}"));
    return pattern;
}

QString filePattern(ClDcfFileMatcher::eFORM form, const QString& extensionPattern)
{
    const QString lead = form == ClDcfFileMatcher::eFORM::NEXT_FILE ? QStringLiteral("(?:IMAG|MOV_)")
                                                                    : QStringLiteral("[0-9_A-Za-z]{4}");
    return QRegularExpression::anchoredPattern(lead + QStringLiteral("(?!0000)([0-9]{4})\\.(?:") + extensionPattern +
                                               QStringLiteral(")"));
}

}  // namespace

int ownFolderNumber(const QString& name)
{
    if (!ownFolderPattern().match(name).hasMatch()) {
        return -1;
    }
    return name.leftRef(3).toInt();
}

bool isForeignFolder(const QString& name)
{
    return foreignFolderPattern().match(name).hasMatch();
}

ClDcfFileMatcher::ClDcfFileMatcher(eFORM form, const QString& extensionPattern)
    : m_pattern(filePattern(form, extensionPattern), QRegularExpression::CaseInsensitiveOption)
{
    m_pattern.optimize();
}

int ClDcfFileMatcher::fileNumber(const QString& name) const
{
    const QRegularExpressionMatch match = m_pattern.match(name);
    if (!match.hasMatch()) {
        return -1;
    }
    return match.capturedRef(1).toInt();
}

}  // namespace dcf
