#pragma once
// Fireman: one entry of the result leaderboard. A plain record; the result views make 50 of them
// each time a result screen shows and keep them only while it lasts.
#include "engine/core/math.h"

#include <string>

namespace rr {

class Fireman {
public:
    const std::string& Name() const { return _name; }
    void               SetName(std::string v) { _name = std::move(v); }
    int                Money() const { return _money; }
    void               SetMoney(int v) { _money = v; }
    Vec4               Color() const { return _color; } // of both labels of the entry's row
    void               SetColor(Vec4 v) { _color = v; }
    bool               IsPlayer() const { return _isPlayer; }
    void               SetIsPlayer(bool v) { _isPlayer = v; }
    int                LeaderPosition() const { return _leaderPosition; } // smaller is better; no two alike
    void               SetLeaderPosition(int v) { _leaderPosition = v; }
    int                IndexText() const { return _indexText; } // the row that shows the entry
    void               SetIndexText(int v) { _indexText = v; }

private:
    std::string _name;
    int         _money          = 0;
    Vec4        _color          = Vec4(0.0f);
    bool        _isPlayer       = false;
    int         _leaderPosition = 0;
    int         _indexText      = 0;
};

} // namespace rr
