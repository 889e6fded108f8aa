// The hub's messages to its services: one record with a JSON body, queued on the service's connecter.
#pragma once

#include "am_json.h"
#include "hubMessageIds.h"
#include "ipc_header.h"

#include <string>

class clSvcConnection;

// A zeroed record with the id and the text as data (length the text's length); false when the
// text does not fit the data field with its NUL.
bool makeSystemMessage(int id, const std::string& text, stIPCHEADER_t& record);
// The body as json11 writes it, queued for the service ("screen", "serial", "event", "network",
// "stream"); negative when the text does not fit, there is no connecter or it cannot queue.
int sendToService(const std::string& service, int id, const am::json::Json& body);
// The connecter of a service word; null for another word or when it cannot be made.
clSvcConnection* serviceConnecter(const std::string& service);
// A record with empty data, queued the same way.
int sendEmptyToService(const std::string& service, int id);
// {"dest": "screen", "src": "system", key: value} queued for the screen service; the caller logs
// a negative result.
int sendScreenNote(int id, const std::string& key, const am::json::Json& value);
// A refusal of a function to the screen: message 6 with {"status": "ng", "result": ""} under it.
int sendScreenRefusal(const std::string& function);

// The JSON body of a received record (its data up to the NUL or the field's end); false, logged,
// when there is no record or the text does not parse as an object.
bool parseMessageBody(const void* message, am::json::Json& body);
