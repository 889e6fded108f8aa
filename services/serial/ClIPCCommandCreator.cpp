// SET command creator: the command run, the parameter converters, the body and the handlers with their own rules.
#include "ClIPCCommandCreator.h"

#include "am_log.h"

#include <QDate>
#include <QTime>

#include <cerrno>
#include <climits>
#include <cstdlib>

using Json = am::json::Json;

// Turns a serial SET command into the JSON body of an IPC request. createCommand() checks the
// source, finds the handler by the command's key and runs it; the handler checks the parameters
// and ends in accept(), which stores the member name, message ID and value. Only then does
// createCommand() add destination and port and build m_jsonCommand from the shared record
// m_pRequest. The body is a copy of that record, so the request ID has to be set with
// setRequestID() before createCommand() is called.
ClIPCCommandCreator::~ClIPCCommandCreator() = default;

// Returns false when there is no record to hold the ID. An ID set after createCommand() does not
// reach a body that is already built.
bool ClIPCCommandCreator::setRequestID(int requestId)
{
    if (!m_pRequest) {
        return false;
    }
    m_pRequest->iRequestID = requestId;
    return true;
}

// Three source names pass the check here, but accept() goes on only for "serial". On false,
// m_jsonCommand has not been rebuilt, so use it only after a true return.
bool ClIPCCommandCreator::createCommand(ClCommand* command, const std::string& source)
{
    LOG_DEBUG("createCommand");
    if (command == nullptr) {
        LOG_ERROR_RUN("Serial command is NULL!");
        return false;
    }
    if (source != "serial" && source != "network" && source != "remote") {
        LOG_ERROR_RUN("Invalid source parameter: %s", source.c_str());
        return false;
    }
    m_pRequest->strSrc = source;
    const std::string key = (command->m_baGroup + command->m_baItem).toStdString();
    const auto row = m_mapCommand.find(key);
    if (row == m_mapCommand.end()) {
        LOG_INFO_RUN("Unknown serial command : %s", key.c_str());
        // The flag separates the two kinds of refusal: false for a key that is not in the table,
        // true for a known key whose parameters its handler turned down.
        m_bCommandFound = false;
        return false;
    }
    m_bCommandFound = true;
    if (!row->second(command)) {
        return false;
    }
    m_pRequest->strDest = "system";
    m_pRequest->strPort = command->m_strPort.toStdString();
    // Has to come last, because makeRequestBody() copies the record as it stands, including the
    // key and value stored by the handler.
    m_jsonCommand = makeRequestBody(*m_pRequest);
    return true;
}

std::vector<std::string> ClIPCCommandCreator::commandKeys() const
{
    return commandTableKeys(m_mapCommand);
}

namespace {

// The base a parameter is read in: 16 when the text begins with the prefix "0x".
int baseOf(const QByteArray& text)
{
    // The base is given outright because base 0 would read a leading zero as octal: "010" is 10
    // here, not 8. A sign before the prefix is not recognised, so "-0x10" is read in base 10,
    // stops at the x and does not count as a number.
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
}

// strtol and strtoul stop at a NUL: the whole text only when the end is the array's own end.
bool usedWhole(const QByteArray& text, const char* end)
{
    return !text.isEmpty() && end == text.constData() + text.size();
}

}  // namespace

// Gives an integer when the whole text is a number that fits 32 bits, and otherwise the text
// itself, so callers test is_number_integer(). "0x1F" becomes 31, while "AUTO", "12a", an empty
// text and "2147483648" stay strings.
Json ClIPCCommandCreator::convertParamToJson(const QByteArray& parameter)
{
    const char* begin = parameter.constData();
    char* end = nullptr;
    // strtol() sets errno on overflow but never clears it, so an old ERANGE would otherwise turn a
    // good number into text.
    errno = 0;
    const long value = std::strtol(begin, &end, baseOf(parameter));
    // long has 64 bits on some platforms and 32 on others. The explicit limits serve the first
    // case, ERANGE the second.
    if (end == begin || !usedWhole(parameter, end) || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return Json(parameter.toStdString());
    }
    return Json(static_cast<int32_t>(value));
}

// A minus sign gives the 32-bit two's complement of the magnitude, as the device's
// 32-bit strtoul does: -1 reads 4294967295.
bool ClIPCCommandCreator::convertParamToDecimal(QByteArray& parameter)
{
    const char* begin = parameter.constData();
    char* end = nullptr;
    errno = 0;
    // For a minus sign strtoull() returns the value negated in 64 bits, so "-1" arrives as the
    // largest 64-bit number. The steps below recover the magnitude before checking that it fits 32
    // bits.
    const unsigned long long value = std::strtoull(begin, &end, baseOf(parameter));
    if (end == begin || !usedWhole(parameter, end) || errno == ERANGE) {
        return false;
    }
    const char* first = begin;
    // Skips the same leading white space that strtoull() skips, so that the sign is found where it
    // was read.
    while (*first == ' ' || (*first >= '\t' && *first <= '\r')) {
        ++first;
    }
    const bool negative = *first == '-';
    // Unsigned subtraction wraps and undoes the negation: the 64-bit form of -2 gives 2 again, and
    // the 32-bit result is then 4294967294.
    const unsigned long long magnitude = negative ? 0 - value : value;
    if (magnitude > UINT32_MAX) {
        return false;
    }
    const uint32_t result = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude))
                                     : static_cast<uint32_t>(magnitude);
    // The text is rewritten only on success, always in base 10: "0x10" becomes "16". A refused
    // parameter keeps its old text.
    parameter = QByteArray::number(result);
    return true;
}

Json ClIPCCommandCreator::makeRequestBody(const stIPCCommandData_t& record)
{
    // The first member of a name stays, as with json11's object map.
    Json body = Json::object();
    body.emplace("dest", record.strDest);
    body.emplace("src", record.strSrc);
    // The order of these calls decides a clash of names. A record key of "src" would lose to the
    // source above, while a key of "port" would win over the port below.
    body.emplace(record.strKey, record.jsonValue);
    body.emplace("port", record.strPort);
    body.emplace("id", record.iRequestID);
    return body;
}

// Each form tests only the parameters it names: NONE looks at the first, ONE at the first two, and
// FIRST lets further parameters through.
bool ClIPCCommandCreator::hasForm(const ClCommand& command, eForm form)
{
    switch (form) {
    case eForm::NONE:
        return command.m_baParam1.isEmpty();
    case eForm::ONE:
        return !command.m_baParam1.isEmpty() && command.m_baParam2.isEmpty();
    case eForm::FIRST:
        return !command.m_baParam1.isEmpty();
    }
    return false;
}

// Common last step of the handlers. The key is stored before the source check, but the message ID
// and value change only when the source is "serial".
bool ClIPCCommandCreator::accept(const char* key, eZuvoMsgApi_t id, Json value)
{
    m_pRequest->strKey = key;
    if (m_pRequest->strSrc != "serial") {
        LOG_ERROR_RUN("Invalid source parameter: %s", m_pRequest->strSrc.c_str());
        return false;
    }
    m_iMessageID = id;
    m_pRequest->jsonValue = std::move(value);
    return true;
}

// For commands that carry no parameter and send one value known beforehand.
bool ClIPCCommandCreator::fixed(ClCommand* command, const char* key, eZuvoMsgApi_t id, Json value)
{
    if (command == nullptr || !hasForm(*command, eForm::NONE)) {
        return false;
    }
    return accept(key, id, std::move(value));
}

// Tries the words first, by exact and case-sensitive comparison, and only then the number rule. A
// word made of digits therefore wins over the rule.
bool ClIPCCommandCreator::wordOrNumber(ClCommand* command, eForm form, const char* key, eZuvoMsgApi_t id,
                                       std::initializer_list<stWord_t> words, const NumberRule& number)
{
    if (command == nullptr || !hasForm(*command, form)) {
        return false;
    }
    for (const auto& word : words) {
        if (command->m_baParam1 == QByteArray(word.word)) {
            return accept(key, id, word.value);
        }
    }
    if (!number) {
        return false;
    }
    const Json converted = convertParamToJson(command->m_baParam1);
    Json value;
    // The rule both judges the number and writes the value to send; if it returns true without
    // writing, a JSON null goes out.
    if (!converted.is_number_integer() || !number(converted.get<int32_t>(), &value)) {
        return false;
    }
    return accept(key, id, std::move(value));
}

// Handles four forms: STOP alone, a direction with a speed, a direction with AUTO, and DIRECT with
// a position. Speeds and positions run from 0 to their maximum, both included.
bool ClIPCCommandCreator::drive(ClCommand* command, const char* key, eZuvoMsgApi_t id,
                                std::initializer_list<std::pair<const char*, const char*>> directions,
                                int32_t maxSpeed, int32_t maxPosition)
{
    if (command == nullptr || command->m_baParam1.isEmpty() || !command->m_baParam3.isEmpty()) {
        return false;
    }
    const QByteArray& way = command->m_baParam1;
    if (command->m_baParam2.isEmpty()) {
        return way == "STOP" && accept(key, id, "stop");
    }
    // Stays null for a word that is not a direction. That is not yet an error, since DIRECT is
    // tested further down.
    const char* member = nullptr;
    for (const auto& direction : directions) {
        if (way == QByteArray(direction.first)) {
            member = direction.second;
        }
    }
    const Json amount = convertParamToJson(command->m_baParam2);
    if (amount.is_number_integer()) {
        const int32_t n = amount.get<int32_t>();
        if (member != nullptr && n >= 0 && n <= maxSpeed) {
            return accept(key, id, Json::object({{member, n}}));
        }
        if (way == "DIRECT" && n >= 0 && n <= maxPosition) {
            return accept(key, id, Json::object({{"direct", n}}));
        }
        // Integers must not pass this point: the code below takes the amount as a string, the only
        // other type convertParamToJson() gives.
        return false;
    }
    // "AUTO" drives at the lens's automatic speed, 15.
    if (member != nullptr && amount.get_ref<const std::string&>() == "AUTO") {
        return accept(key, id, Json::object({{member, 15}}));
    }
    return false;
}

bool ClIPCCommandCreator::createIPCTimeSettingCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    if (c == nullptr || c->m_baParam2.isEmpty() || !c->m_baParam3.isEmpty()) {
        return false;
    }
    const QByteArray text = c->m_baParam1 + c->m_baParam2;
    // Only the joined length counts: eight digits of date and six of time, wherever the split
    // between the two parameters falls.
    bool digits = text.size() == 14;
    // toInt() alone would accept a sign, so "+1" could pass as a month; each character has to be a
    // digit.
    for (const char ch : text) {
        digits = digits && ch >= '0' && ch <= '9';
    }
    const auto number = [&text](int from, int count) { return text.mid(from, count).toInt(); };
    // Text of the wrong form yields an invalid date and time, so the single test below catches it
    // together with month 13 or hour 24. The years 2001 and 2029 are themselves allowed.
    const QDate date = digits ? QDate(number(0, 4), number(4, 2), number(6, 2)) : QDate();
    const QTime time = digits ? QTime(number(8, 2), number(10, 2), number(12, 2)) : QTime();
    if (!date.isValid() || !time.isValid() || date.year() > 2029 || date.year() < 2001) {
        LOG_ERROR_RUN("Invalid datetime");
        return false;
    }
    // The digits are rearranged, not converted: the Z is added without any shift of the hour.
    const QByteArray iso = text.mid(0, 4) + '-' + text.mid(4, 2) + '-' + text.mid(6, 2) + 'T' + text.mid(8, 2) + ':' +
                           text.mid(10, 2) + ':' + text.mid(12, 2) + 'Z';
    return accept("datetime", IPC_SERIAL_TIMESETTING_SET, iso.toStdString());
}

// x1 and y1 are not range-checked: the hub clips the rectangle.
bool ClIPCCommandCreator::createIPCImageMaskCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    // Testing the fourth parameter is enough here, as an empty one among the first three stays
    // text and fails the integer check in the loop.
    if (c == nullptr || c->m_baParam4.isEmpty()) {
        return false;
    }
    // 64 bits keep the subtractions below from overflowing when the corners lie at opposite ends
    // of the 32-bit range.
    int64_t n[4];
    const QByteArray* parameters[] = {&c->m_baParam1, &c->m_baParam2, &c->m_baParam3, &c->m_baParam4};
    for (int i = 0; i < 4; ++i) {
        const Json value = convertParamToJson(*parameters[i]);
        if (!value.is_number_integer()) {
            return false;
        }
        n[i] = value.get<int32_t>();
    }
    // The command gives two corners and the request wants a corner and a size. 10, 20, 137, 147
    // gives 127 by 127 and passes; a third value of 138 gives 128 and is refused. Equal corners
    // give size 0, which passes.
    const int64_t width = n[2] - n[0];
    const int64_t height = n[3] - n[1];
    if (width < 0 || width > 127 || height < 0 || height > 127) {
        return false;
    }
    return accept("image mask", IPC_SERIAL_IMAGEMASK_SET, Json::array({n[0], n[1], width, height}));
}

bool ClIPCCommandCreator::createIPCBackFocusAdjustmentCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    if (c == nullptr || c->m_baParam2.isEmpty() || !c->m_baParam3.isEmpty()) {
        return false;
    }
    const Json first = convertParamToJson(c->m_baParam1);
    const Json second = convertParamToJson(c->m_baParam2);
    if (!first.is_number_integer() || !second.is_number_integer()) {
        return false;
    }
    const int32_t a = first.get<int32_t>();
    const int32_t b = second.get<int32_t>();
    // Only the pairs 1 and 2, 1 and 3, and 2 and 15 are accepted.
    if (!((a == 1 && (b == 2 || b == 3)) || (a == 2 && b == 15))) {
        return false;
    }
    return accept("back focus", IPC_SERIAL_BACKFOCUS_SET, Json::object({{"param1", a}, {"param2", b}}));
}

bool ClIPCCommandCreator::createIPCFocusAdjustmentCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    if (c == nullptr || c->m_baParam2.isEmpty()) {
        return false;
    }
    // Read before the word is tested, because both POS and AREA need the second parameter as an
    // integer.
    const Json area = convertParamToJson(c->m_baParam2);
    if (!area.is_number_integer()) {
        return false;
    }
    if (c->m_baParam1 == "POS") {
        return accept("focus", IPC_SERIAL_FOCUS_ACTION, Json::object({{"af area adjustment", area}}));
    }
    if (c->m_baParam1 != "AREA" || c->m_baParam3.isEmpty() || c->m_baParam4.isEmpty()) {
        return false;
    }
    // Copies, since convertParamToDecimal() rewrites its argument and the command should keep its
    // text. Size and position go out as decimal strings, the area as a number.
    QByteArray size = c->m_baParam3;
    QByteArray position = c->m_baParam4;
    if (!convertParamToDecimal(size) || !convertParamToDecimal(position)) {
        return false;
    }
    return accept("focus for adjustment", IPC_SERIAL_FOCUS_ADJUSTMENT,
                  Json::object({{"af area", area}, {"size", size.toStdString()}, {"position", position.toStdString()}}));
}

bool ClIPCCommandCreator::createIPCDeviceIDCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    if (c == nullptr || c->m_baParam3.isEmpty() || !c->m_baParam4.isEmpty()) {
        return false;
    }
    // The IDs are sent as text, so leading zeros and a "0x" prefix are kept.
    return accept("deviceid", IPC_SERIAL_DEVICEID_SET,
                  Json::object({{"vid", c->m_baParam1.toStdString()},
                                {"massstorage", c->m_baParam2.toStdString()},
                                {"pid", c->m_baParam3.toStdString()}}));
}

// The next three pass the text as it came, without a check of its form.
bool ClIPCCommandCreator::createIPCSerialCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    // The null test has to stand first, because hasForm() is given the dereferenced command.
    return c != nullptr && hasForm(*c, eForm::ONE) && accept("serial", IPC_SERIAL_SERIAL_SET, c->m_baParam1.toStdString());
}

bool ClIPCCommandCreator::createIPCMACAddressCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    return c != nullptr && hasForm(*c, eForm::ONE) &&
           accept("macaddress", IPC_SERIAL_MACADDRESS_SET, c->m_baParam1.toStdString());
}

bool ClIPCCommandCreator::createIPCCreateDayCmd(ClCommand* c)
{
    LOG_DEBUG("%s", __func__);
    return c != nullptr && hasForm(*c, eForm::ONE) &&
           accept("createday", IPC_SERIAL_CREATEDAY_SET, c->m_baParam1.toStdString());
}
