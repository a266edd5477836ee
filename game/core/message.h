#pragma once
// The message record of the hub and its identifiers.
//
// Components never call one another to drive a level: whoever has something to announce publishes
// a MessageController on the hub, and whoever cares subscribes and filters on ID.
#include "engine/rx/hub.h"
#include "engine/scene/component.h"

#include <optional>
#include <string>
#include <string_view>

namespace rr {

// ---- The identifiers -----------------------------------------------------------------------------
struct MessageService {
    static constexpr int startGame      = 0;  // start button pressed; the level begins
    static constexpr int stopGame       = 1;  // the level is over; Model::IsWin says how
    static constexpr int viewToFire     = 2;  // player crossed the finish line: fire-hose stage
    static constexpr int sendWithObject = 3;  // a fire controller offers itself (nobody publishes it)
    static constexpr int stopAllEnemies = 4;  // the opponent must stop moving
    static constexpr int run            = 5;  // press after the tap hint; the race starts
    static constexpr int model          = 6;  // reserved
    static constexpr int startToShot    = 7;  // first press in a finish stage
    static constexpr int wallDie        = 8;  // a hit left a wall standing; the runner is stunned
    static constexpr int showTap        = 9;  // the camera is at the runner: show the tap hint
    static constexpr int damage         = 10; // a charge was released; Data holds its rating
    static constexpr int viewForWall    = 11; // within kicking range of a wall that will break
    static constexpr int viewToShot     = 12; // player crossed the finish line: shooting stage
    static constexpr int addWall        = 13; // a wall announces itself to the HUD (Sender: the wall)

    static constexpr int kCount = 14;
    // "startGame" for 0, …; empty for an unknown identifier.
    static std::string_view   Name(int id);
    static std::optional<int> FromName(std::string_view name);
};

// ---- The record ------------------------------------------------------------------------------------
class MessageController {
public:
    // Stores the three values; a non-empty data writes one log line: data, "\n", sender's text form.
    MessageController(Component* sender, int id, std::string data);
    static MessageController Create(Component* sender, int id, std::string data = {}) {
        return MessageController(sender, id, std::move(data));
    }

    const Ref<Component>& Sender() const { return m_sender; }
    int                   ID() const { return m_id; }
    const std::string&    Data() const { return m_data; }

private:
    Ref<Component> m_sender;
    int            m_id;
    std::string    m_data;
};

// ---- The hub of the process -----------------------------------------------------------------------
inline void                      Publish(const MessageController& m) { MessageBroker::Default().Publish(m); }
inline Stream<MessageController> Messages() { return MessageBroker::Default().Receive<MessageController>(); }
// The stream of records with one identifier.
inline Stream<MessageController> Messages(int id) {
    return Messages().Where([id](const MessageController& m) { return m.ID() == id; });
}
// The stream of records with either of two identifiers.
inline Stream<MessageController> Messages(int a, int b) {
    return Messages().Where([a, b](const MessageController& m) { return m.ID() == a || m.ID() == b; });
}

} // namespace rr
