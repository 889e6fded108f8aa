// The test connecter's table: whatever its message 501 holds, the handler takes it and changes nothing;
// the hub has the class and its one-entry map but never creates it (kelvane_test shows the hub's side).
#include "connecter_rows.h"

#include "clTestConnecter.h"

namespace {

using namespace connecter_rows;

std::vector<stROW_t> testRows()
{
    return {
        stROW_t("a JSON text", 501, R"({"dest": "system", "still": "ok"})").log("Called ON_IPC_TEST_JSON_DATA_TRANSFER"),
        stROW_t("bytes that are no JSON", 501, "\x7f\x45\x4c\x46 and more").log("Called ON_IPC_TEST_JSON_DATA_TRANSFER"),
        stROW_t("empty", 501, ""),
        stROW_t("a field without its NUL", 501, std::string(IPC_DATA_SIZE, 'z')),
    };
}

class TestConnecterTable : public ConnecterRowTest, public ::testing::WithParamInterface<stROW_t> {};

// Handed to the handler as the dispatcher would: the hub never polls the test service.
TEST_P(TestConnecterTable, Row)
{
    const stROW_t& row = GetParam();
    preset(row);
    stIPCHEADER_t message = am::testkit::makeServiceRecord(row.id, row.body);
    check(row, clTestConnecter::ON_IPC_TEST_JSON_DATA_TRANSFER(&message, IPC_MESSAGE_SIZE, nullptr, 0));
}

INSTANTIATE_TEST_SUITE_P(Test, TestConnecterTable, ::testing::ValuesIn(testRows()),
                         [](const auto& info) { return rowTestName(info.param.name); });

TEST(TestConnecterMap, HoldsOnlyMessage501OnTheTestServicesEndpoint)
{
    ASSERT_EQ(clTestConnecter::kMsgMapSize, 1u);
    EXPECT_EQ(clTestConnecter::s_msgMap[0].id, 501);
    EXPECT_EQ(clTestConnecter::s_msgMap[0].handler, &clTestConnecter::ON_IPC_TEST_JSON_DATA_TRANSFER);
    EXPECT_STREQ(clTestConnecter::kEndpoint, "tcp://127.0.0.1:2007");
}

}  // namespace
