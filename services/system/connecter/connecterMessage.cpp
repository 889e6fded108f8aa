// The hub's messages to its services: one record with a JSON body, queued on the service's connecter.
#include "connecterMessage.h"

#include "clEventConnecter.h"
#include "clNetworkConnecter.h"
#include "clScreenConnecter.h"
#include "clSerialConnecter.h"
#include "clStreamConnecter.h"

#include "am_log.h"
#include "connecterReader.h"
#include "connecterReply.h"

namespace {

}  // namespace

// Builds records with a JSON body and queues them on the connecter of the service named. The send
// functions fill a record through makeSystemMessage, then queue looks up the connecter here, which
// may connect the service on its first use. Null means either an unknown name or a connection that
// could not be made. parseMessageBody handles the other direction, from received record to JSON
// object.
clSvcConnection* serviceConnecter(const std::string& service)
{
    if (service == "screen") {
        return clScreenConnecter::getInstance();
    }
    if (service == "serial") {
        return clSerialConnecter::getInstance();
    }
    if (service == "event") {
        return clEventConnecter::getInstance();
    }
    if (service == "network") {
        return clNetworkConnecter::getInstance();
    }
    if (service == "stream") {
        return clStreamConnecter::getInstance();
    }
    return nullptr;
}

namespace {

int queue(const std::string& service, stIPCHEADER_t& record)
{
    clSvcConnection* connecter = serviceConnecter(service);
    if (connecter == nullptr) {
        return -1;
    }
    return connecter->sender(&record);
}

}  // namespace

bool makeSystemMessage(int id, const std::string& text, stIPCHEADER_t& record)
{
    return connecter_reply::fillRecord(id, text, record);
}

int sendToService(const std::string& service, int id, const am::json::Json& body)
{
    stIPCHEADER_t record;
    // The body is dumped and fitted into the record before the connecter is looked up, so a record
    // that cannot be made never causes a connection.
    if (!makeSystemMessage(id, am::json::dump(body), record)) {
        return -1;
    }
    return queue(service, record);
}

int sendEmptyToService(const std::string& service, int id)
{
    stIPCHEADER_t record;
    makeSystemMessage(id, "", record);
    return queue(service, record);
}

int sendScreenNote(int id, const std::string& key, const am::json::Json& value)
{
    return sendToService("screen", id, am::json::Json{{"dest", "screen"}, {"src", "system"}, {key, value}});
}

int sendScreenRefusal(const std::string& function)
{
    // For the function "zoom" the body holds dest "screen", src "system" and zoom, itself an
    // object with status "ng" and an empty result.
    return sendScreenNote(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, function, am::json::Json{{"status", "ng"}, {"result", ""}});
}

bool parseMessageBody(const void* message, am::json::Json& body)
{
    if (message == nullptr) {
        return false;
    }
    const connecter_reader::stMESSAGE_t read = connecter_reader::readMessage(message);
    // Valid JSON is not enough: an array or a bare number is refused too. The caller's body is
    // assigned only after this test, so on false it keeps its old content.
    if (!read.body.is_object()) {
        LOG_ERROR_RUN("Failed parse message %d: %s", read.id, read.error.c_str());
        return false;
    }
    body = read.body;
    return true;
}
