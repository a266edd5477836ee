#pragma once
// The hub's publications as log lines, for --trace-messages: a bug report, a test or a reader of a
// headless run sees every message in order, with its sender and data.
#include "engine/rx/subscription.h"
#include "game/core/message.h"

#include <string>

namespace rr {

// "hub: startToShot (7) from FireFinish (FireController)" and, when there is data,
// ` data "<color=yellow>Finish</color>"` after it (quotes, backslashes and line feeds escaped).
// A sender that is gone or absent reads "from nobody".
std::string TraceLine(const MessageController& m);

// Logs TraceLine of every publication until the subscription is disposed (the log's time prefix,
// when on, gives the game time).
Subscription TraceMessages();

} // namespace rr
