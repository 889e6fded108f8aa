// Log spells: a thread's spell-site lines under a spell are written once and counted at its end.
#include "am_log_spell.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using am::testkit::LogCapture;

class LogSpellTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::instance().mark(); }
    static std::vector<std::string> messages() { return LogCapture::instance().messages(); }
};

void silentCamera(int query)
{
    LOG_ERROR_SPELL("wait count over");
    LOG_WARN_SPELL("the camera's mode is not known (%d)", -2);
    LOG_INFO_SPELL("query %d", query);
}

// Each text once while the spell lasts, its count when it ends; a text of its own per site and level;
// after the end the next line of a text is a first line again.
TEST_F(LogSpellTest, ASpellsTextsAreWrittenOnceAndCountedWhenItEnds)
{
    {
        ClLogSpell spell;
        const ClLogSpell::Scope lines(spell);
        for (int query = 1; query <= 3; ++query) {
            silentCamera(1);
        }
        silentCamera(2);
        EXPECT_EQ(messages(), (std::vector<std::string>{"wait count over", "the camera's mode is not known (-2)",
                                                        "query 1", "query 2"}));
        LogCapture::instance().mark();
        spell.end();
        EXPECT_EQ(messages(), (std::vector<std::string>{"wait count over (3 more times)",
                                                        "the camera's mode is not known (-2) (3 more times)",
                                                        "query 1 (2 more times)"}));
        LogCapture::instance().mark();
        silentCamera(1);
        EXPECT_EQ(messages().size(), 3u) << "a new spell";
        LogCapture::instance().mark();
    }
    EXPECT_TRUE(messages().empty()) << "nothing came again";
}

// The innermost scope's spell takes the thread's lines; another thread's lines are not the spell's.
TEST_F(LogSpellTest, OnlyTheLinesOfTheScopesThreadAreTheSpells)
{
    ClLogSpell outer;
    ClLogSpell inner;
    const auto failed = [](const char* where) { logSpell(nullptr, 0, "void failed()", __FILE__, __LINE__, "failed %s", where); };
    const ClLogSpell::Scope outerLines(outer);
    {
        const ClLogSpell::Scope innerLines(inner);
        failed("inner");
        failed("inner");
    }
    failed("outer");
    failed("outer");
    std::thread other([&failed] {
        failed("elsewhere");
        failed("elsewhere");
    });
    other.join();
    EXPECT_EQ(messages(), (std::vector<std::string>{"failed inner", "failed outer", "failed elsewhere", "failed elsewhere"}));
    LogCapture::instance().mark();
    inner.end();
    EXPECT_EQ(messages(), (std::vector<std::string>{"failed inner (1 more times)"}));
}

// A spell holds a bound of texts: a further text is its site's line as outside a spell (here a run).
TEST_F(LogSpellTest, ATextBeyondTheSpellsBoundIsItsSitesRun)
{
    ClLogSpell spell;
    const ClLogSpell::Scope lines(spell);
    for (int text = 0; text <= kLogSpellTexts; ++text) {
        for (int i = 0; i < 3; ++i) {
            LOG_ERROR_SPELL("text %d", text);
        }
    }
    endLogRuns();
    const std::vector<std::string> written = messages();
    ASSERT_EQ(written.size(), static_cast<size_t>(kLogSpellTexts) + 2);
    const std::string beyond = "text " + std::to_string(kLogSpellTexts);
    EXPECT_EQ(written[kLogSpellTexts], beyond);
    EXPECT_EQ(written.back(), beyond + " (2 more times)");
}

}  // namespace
