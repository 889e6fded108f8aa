// The hub's states row by row: every row of tests/services/system/state/rows run on the state table rig.
#include "state_rows.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubrig::HubRigEnvironment);

class StateRows : public hubrig::StateRowTest, public ::testing::WithParamInterface<hubrig::stSTATE_ROW_t> {};

TEST_P(StateRows, Row)
{
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(States, StateRows, ::testing::ValuesIn(hubrig::loadStateRows(AM_STATE_ROWS_DIR)),
                         [](const ::testing::TestParamInfo<hubrig::stSTATE_ROW_t>& info) {
                             return hubrig::rowTestName(info.param, info.index);
                         });

}  // namespace
