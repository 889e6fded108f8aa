// Every service of the endpoint table binds its fixed endpoint and answers the hub's poll of its own id.
#include "AbstService.h"
#include "clsvcconnection.h"
#include "ipc_test_support.h"

#include <gtest/gtest.h>

#include "wait.h"

using namespace ipc_test;

namespace {

// Giving no reply of its own leaves the poll's answer to the service's queue: the test gets the
// queued 501 first and nothing-to-send after it.
int ON_POLL(void*, int, void*, int)
{
    return IPC_RESULT_NO_REPLY;
}

class Service : public apps_service::AbstService {
public:
    Service() : AbstService(ZMQ_REP) {}
};

TEST(ServiceEndpoints, EachServiceAnswersThePollOfItsRowOnItsFixedEndpoint)
{
    // The first call installs the capture, so it has to come before any service is initialised for
    // its ident to be seen below.
    traceCapture();
    for (const auto& row : SERVICE_ENDPOINTS) {
        ServiceThread<Service> loop;
        const stMSGHANDLER_t map[] = {{row.pollId, ON_POLL}};
        ASSERT_EQ(loop.service().initialize(row.endpoint, row.program), 0) << row.endpoint;
        ASSERT_EQ(loop.service().registerMsgmap(map, 1), 0);
        // Queued before the loop's thread exists, so the first poll is bound to find it.
        ASSERT_EQ(loop.service().pushMessage(501, "{}", 2), 0);
        loop.start();

        clSvcConnection connection;
        ASSERT_EQ(connection.initialize(row.endpoint), 0);
        ASSERT_TRUE(am::testkit::waitUntil([&] { return connection.serviceConnected(); })) << row.endpoint;
        stIPCHEADER_t poll = record(row.pollId);
        ASSERT_EQ(connection.sender(&poll), 0);
        // The log grows over all rows; reading from this mark keeps an earlier row's 501 line from
        // satisfying the check.
        const size_t mark = LogCapture::instance().mark();
        EXPECT_EQ(connection.receiver(), -2) << row.service;  // the queued 501 came back, the hub knows no 501
        EXPECT_NE(LogCapture::instance().since(mark).find("Not found message : 501"), std::string::npos);
        ASSERT_EQ(connection.sender(&poll), 0);
        EXPECT_EQ(connection.receiver(), 0) << row.service;  // nothing to send
        EXPECT_EQ(loop.stop(), 0);
        EXPECT_EQ(traceCapture().ident(), row.program);
        // Comparing addresses proves both names lead to this very row, not to an equal copy.
        EXPECT_EQ(findServiceEndpoint(row.service), &row);
        EXPECT_EQ(findServiceEndpoint(row.program), &row);
    }
    EXPECT_EQ(findServiceEndpoint("system"), nullptr);
}

}  // namespace
