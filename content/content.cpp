// Templates and level files of the game.
namespace rr {}
