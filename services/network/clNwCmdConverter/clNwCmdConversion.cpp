// The converter contract and the judges that several commands share.
#include "clNwCmdConversion.h"

#include "am_log.h"
#include "clNwCmdConverter.h"
#include "clsvcconnection.h"
#include "nwAnswer.h"

namespace {

// Gives the command converters one way to judge a request and to refuse it. A converter builds a
// ClConversion and passes its judgement to run(); value() and refuse() leave that judgement by
// throwing, and run() turns the exception into the client's error answer and code. Both therefore
// belong inside run(), as nothing else here catches the refusal. convertWord and convertLevel are
// ready judgements for word tables and numeric levels.
const char kInvalidParameter[] = "invalid parameter";
constexpr int kInvalidParameterCode = -2;

}  // namespace

ClConversion::ClConversion(const char* signature, const char* name, const char* file, int line, LogRun& refusals,
                           const char* word, const Json& request, Json& out)
    : m_signature(signature), m_name(name), m_file(file), m_refusals(refusals), m_word(word), m_request(request),
      m_out(out)
{
    logDebug(m_signature, m_file, line, "%s", m_name);
}

const am::json::Json& ClConversion::value(int line) const
{
    if (!m_request.is_object()) {
        refuse(m_request, line);
    }
    return am::json::member(m_request, m_word);
}

void ClConversion::refuse(const Json& shown, int line) const
{
    logRun(m_refusals, 0, m_signature, m_file, line, "%s: %s", kInvalidParameter, am::json::dump(shown).c_str());
    throw ClSvcException(kInvalidParameter, kInvalidParameterCode, m_file, m_name, line);
}

int ClConversion::run(const std::function<int()>& judge)
{
    try {
        return judge();
    } catch (const ClSvcException& refusal) {
        m_out = am::lan::errorAnswer(m_word, refusal.m_iCode);
        return refusal.m_iCode;
    }
}

bool integerPartWithin(const am::json::Json& number, int low, int high)
{
    if (!number.is_number()) {
        return false;
    }
    // The fraction is dropped before the comparison: for 0..10, both 10.9 and -0.5 pass, as 10 and
    // 0.
    const int value = am::json::intValue(number);
    return value >= low && value <= high;
}

int convertWord(ClConversion& conversion, const std::string& bodyKey, const WordTable& words, int messageId,
                eBody body)
{
    return conversion.run([&] {
        const am::json::Json& value = conversion.value();
        if (value.is_string()) {
            for (const auto& accepted : words) {
                if (value.get_ref<const std::string&>() == accepted.word) {
                    conversion.out() = body == eBody::request ? conversion.request()
                                                              : am::json::Json::object({{bodyKey, accepted.body}});
                    return messageId;
                }
            }
        }
        // Reached by unknown words and by values that are no string; refuse() does not return, so
        // the lambda needs no result here.
        conversion.refuse(value);
    });
}

int convertLevel(ClConversion& conversion, int highest, int defaultLevel, int messageId, eBody body)
{
    return conversion.run([&] {
        const am::json::Json& value = conversion.value();
        // Builds a new body even under eBody::request, since the client's text has to be replaced
        // by the number.
        if (value.is_string() && value.get_ref<const std::string&>() == "default") {
            conversion.out() = am::json::Json::object({{conversion.word(), defaultLevel}});
            return messageId;
        }
        if (!integerPartWithin(value, 0, highest)) {
            conversion.refuse(value);
        }
        // The value goes out as received, so an accepted 10.9 keeps its fraction.
        conversion.out() = body == eBody::request ? conversion.request()
                                                  : am::json::Json::object({{conversion.word(), value}});
        return messageId;
    });
}
