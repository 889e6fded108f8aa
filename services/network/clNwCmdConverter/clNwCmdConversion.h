// The converter contract: the entry line, a refusal with its log line, the refusal caught into the client's answer.
#pragma once

#include "am_json.h"
#include "am_log.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class ClConversion {
public:
    using Json = am::json::Json;

    // signature, name, file and line are the converter's (__PRETTY_FUNCTION__, __func__, __FILE__,
    // __LINE__), refusals its run of refusal lines; request and out are its arguments and outlive the
    // conversion. Logs the name.
    ClConversion(const char* signature, const char* name, const char* file, int line, LogRun& refusals,
                 const char* word, const Json& request, Json& out);

    const std::string& word() const { return m_word; }
    const Json& request() const { return m_request; }
    Json& out() { return m_out; }

    // The value under the word; a request that is no object is refused, showing the whole request.
    const Json& value(int line = __builtin_LINE()) const;

    // Logs "invalid parameter: <shown>" at error level and raises the refusal (-2).
    [[noreturn]] void refuse(const Json& shown, int line = __builtin_LINE()) const;

    // Runs the judgement; a refusal leaves the error object under the word in out and gives its code.
    int run(const std::function<int()>& judge);

private:
    const char* m_signature;
    const char* m_name;
    const char* m_file;
    LogRun& m_refusals;
    std::string m_word;
    const Json& m_request;
    Json& m_out;
};

// Inside a converter member: the conversion of its request into out under the client's word.
// Its refusals are a run of the converter's: a client repeating an invalid value adds a count.
#define AM_CONVERSION(word)                                                                                 \
    static LogRun amConversionRefusals;                                                                     \
    ClConversion conversion(__PRETTY_FUNCTION__, __func__, __FILE__, __LINE__, amConversionRefusals, word, \
                            request, out)

// An accepted word and the value the body carries for it.
struct stWordBody_t {
    const char* word;
    am::json::Json body;
};
using WordTable = std::vector<stWordBody_t>;

// Where an accepted body comes from.
enum class eBody {
    built,    // a new object with the body key alone
    request,  // the client's request as it came
};

// A command whose value is one word of a table, compared whole and exactly.
int convertWord(ClConversion& conversion, const std::string& bodyKey, const WordTable& words, int messageId,
                eBody body = eBody::built);

// A level: a number whose integer part lies in 0..highest travels as sent; "default" travels as its level.
int convertLevel(ClConversion& conversion, int highest, int defaultLevel, int messageId, eBody body);

// Whether a number's integer part (cut toward zero, saturated at the int32 ends) lies in low..high.
bool integerPartWithin(const am::json::Json& number, int low, int high);
