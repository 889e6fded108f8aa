// The network connecter's reply envelope as data: its peer and one row of choices per answering handler.
#pragma once

#include "connecterReply.h"

#include <cstddef>

namespace network_reply {

// Replies go to "network"; the client is named by "addr".
extern const connecter_reply::stREPLY_PEER_t kPeer;
// One row per handler that reads its request by the envelope.
extern const connecter_reply::stREPLY_TRAITS_t kTraits[];
extern const std::size_t kTraitsCount;

// The row of a message id; null when the id has none.
const connecter_reply::stREPLY_TRAITS_t* traitsOf(int id);

}  // namespace network_reply
