// Fuzz target: any SET group, item and parameters; a success is one serial request with the five members,
// and the two parameter converters agree with a digit-by-digit reading of the same forms.
#include "ClIPCCommandCreator.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Groups and items are drawn independently of each other, so a run can pair a group with an item
// it does not have. createCommand may refuse such a pair, and the run then ends through the
// refusal check.
const char* const GROUPS[] = {"BTN", "MNS", "ADS", "ADG", "MNG"};
const char* const ITEMS[] = {"REC", "STL", "FRZ", "ROT", "ZOM", "MFS", "AFS", "LSW", "ATF", "APT", "PWR", "RBT",
                             "SIN", "RES", "OIA", "FLK", "NDF", "USB", "ASW", "AVL", "OVL", "MQL", "VCM", "RMD",
                             "LTM", "BLT", "POT", "LAG", "FSV", "SFM", "UFM", "TST", "IRA", "FCM", "AFM", "EZM",
                             "WBL", "IMD", "IMS", "IMK", "COC", "CTR", "APO", "SMB", "LCK", "WOL", "ASV", "UID",
                             "DST", "SER", "MAC", "CRD", "BFA", "AEL", "GIN", "SHT", "EVC", "FCS", "ERM", "SAS"};

// The reading the converters must match: optional blanks and sign in base 10, "0x" then hex digits in base 16,
// at least one digit, nothing left over; the value as a 64-bit magnitude capped beyond 2^32.
bool readWhole(const std::string& text, bool* negative, uint64_t* magnitude)
{
    // The prefix counts only at the very start: "0x1F" is 31, while "-0x1F" and " 0x1F" are read
    // in base 10 and fail at the 'x'.
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    size_t i = 0;
    *negative = false;
    if (hex) {
        i = 2;
    } else {
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
            ++i;
        }
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            *negative = text[i] == '-';
            ++i;
        }
    }
    // Marks where digits must begin, so that "", "-" and "0x" fail at the end: nothing was read
    // after this point.
    const size_t first = i;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // The cap keeps the product from wrapping, as 2^33 * 16 + 15 is far below 2^64. A capped
        // value can't fall back either: the next digit multiplies it and it is capped again, so
        // both range tests of checkConverters refuse it.
        if (value > (uint64_t{1} << 33)) {
            value = uint64_t{1} << 33;
        }
    }
    *magnitude = value;
    return i > first;
}

// Aborts, which the fuzzer records as a crash, when either converter differs from readWhole. Both
// get the same text, but their ranges differ: signed 32 bits for the JSON form, an unsigned
// magnitude for the decimal form.
void checkConverters(const std::string& text)
{
    bool negative = false;
    uint64_t magnitude = 0;
    const bool whole = readWhole(text, &negative, &magnitude);

    const am::json::Json json = ClIPCCommandCreator::convertParamToJson(QByteArray::fromStdString(text));
    // The negative side reaches one further: "-2147483648" must become an integer, while
    // "2147483648" must stay a string.
    const bool fitsSigned = whole && (negative ? magnitude <= uint64_t{1} << 31 : magnitude < uint64_t{1} << 31);
    if (fitsSigned) {
        // The cast comes before the minus, so the negation is done in signed 64 bits, where 2^31
        // has its negative.
        const int64_t expected = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (!json.is_number_integer() || json.get<int64_t>() != expected) {
            std::abort();
        }
    } else if (!json.is_string() || json.get<std::string>() != text) {
        std::abort();
    }

    // convertParamToDecimal rewrites its argument in place, so it gets its own copy and the result
    // is read from there. A refused text must be left byte for byte as it was.
    QByteArray decimal = QByteArray::fromStdString(text);
    const bool accepted = ClIPCCommandCreator::convertParamToDecimal(decimal);
    // Only the magnitude is limited here, not the sign: "-1" is accepted, and so is "-4294967295".
    const bool fitsUnsigned = whole && magnitude <= UINT32_MAX;
    if (accepted != fitsUnsigned) {
        std::abort();
    }
    if (accepted) {
        // A negative value wraps modulo 2^32: "-1" must come out as "4294967295" and "-4294967295"
        // as "1". Hex is rewritten too, "0x10" to "16".
        const uint32_t expected = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude))
                                           : static_cast<uint32_t>(magnitude);
        if (decimal != QByteArray::number(expected)) {
            std::abort();
        }
    } else if (decimal.toStdString() != text) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initializer runs once, and this one stands before the creator's so that the log
    // target is set before the creator is built.
    static const bool quiet = setenv("AM_CAMERA_LOG_TARGET", "null", 1) == 0;
    (void)quiet;
    // Kept across runs, so its id and body may still be those of an earlier input. The refusal
    // check therefore compares with the state just before the call, not with an empty one.
    static ClIPCCommandCreator creator;
    FuzzedDataProvider input(data, size);

    ClCommand command;
    // One flag settles both names: either both come from the tables or both are random bytes of at
    // most four characters.
    const bool known = input.ConsumeBool();
    command.m_baGroup = known ? QByteArray(GROUPS[input.ConsumeIntegralInRange<size_t>(0, std::size(GROUPS) - 1)])
                              : QByteArray::fromStdString(input.ConsumeRandomLengthString(4));
    command.m_baItem = known ? QByteArray(ITEMS[input.ConsumeIntegralInRange<size_t>(0, std::size(ITEMS) - 1)])
                             : QByteArray::fromStdString(input.ConsumeRandomLengthString(4));
    command.m_strPort = "ttyUSI1";
    std::string first;
    for (QByteArray* p : {&command.m_baParam1, &command.m_baParam2, &command.m_baParam3, &command.m_baParam4}) {
        // Half of the draws leave the parameter empty. Fourteen characters are enough for the
        // edges of both ranges, such as "-2147483648" (11) or "0xFFFFFFFF" (10), and for values
        // past them.
        const std::string text = input.ConsumeBool() ? std::string() : input.ConsumeRandomLengthString(14);
        *p = QByteArray::fromStdString(text);
        checkConverters(text);
    }
    // Never negative, so the default of -1 in the body check below can't pass for a real id when
    // the member is absent.
    const int requestId = input.ConsumeIntegralInRange<int>(0, 32767);
    creator.setRequestID(requestId);

    const int previousId = creator.m_iMessageID;
    // A copy, not a reference: createCommand works on this same member, and a reference would
    // compare it with itself.
    const am::json::Json previous = creator.m_jsonCommand;
    // A refused command must leave no trace: message id and body stay as they were before the
    // call.
    if (!creator.createCommand(&command, "serial")) {
        if (creator.m_iMessageID != previousId || creator.m_jsonCommand != previous) {
            std::abort();
        }
        return 0;
    }
    const am::json::Json& body = creator.m_jsonCommand;
    if (creator.m_iMessageID < IPC_SERIAL_MSG_FIRST || creator.m_iMessageID > IPC_SERIAL_MSG_LAST) {
        std::abort();
    }
    // Four members are compared by value; the fifth is only counted, so an extra or a lost member
    // is noticed too.
    if (!body.is_object() || body.size() != 5 || body.value("dest", "") != "system" ||
        body.value("src", "") != "serial" || body.value("port", "") != "ttyUSI1" || body.value("id", -1) != requestId) {
        std::abort();
    }
    // The text form reads back as the same body (parameters that are no UTF-8 do not parse).
    const am::json::Json back = am::json::parse(am::json::dump(body));
    if (!back.is_discarded() && back != body) {
        std::abort();
    }
    return 0;
}
