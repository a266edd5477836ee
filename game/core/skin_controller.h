#pragma once
// SkinController: how far the player is in unlocking the next runner skin.
//
// The coins of a won level fill the picture of the skin being unlocked; 100 coins make one whole
// picture. When the fill reaches 1 the skin opens and the next one becomes the target. Skin 0 is
// the starting skin and never a target: targets run 1 .. maxIndexValue - 1 and then start at 1
// again; indexSkin and indexSkinBG advance and wrap together.
//
// A plain record owned by the Model, which loads and saves it. No engine ties.
namespace rr {

class SkinController {
public:
    float currentProcent = 0.0f;  // fill of the skin being unlocked, 0..1 (saved as "SkinProgress")
    float procent        = 0.0f;  // progress earned in this level; set by the win screen
    int   indexSkin      = 1;     // the skin being unlocked, in skinSprites / players ("SkinIndex")
    int   indexSkinBG    = 1;     // its background picture, in skinSpritesBG ("SkinIndexBG")
    int   maxIndexValue  = 0;     // number of skins; the model sets it on every load
    bool  skinIsOpen     = false; // a skin has been unlocked at least once; stays true ("SkinIsOpen")

    // Copies the saved fill and this level's progress into the working values.
    void Initial();
    // Adds this level's progress; a full picture opens the target skin. A level opens at most one
    // skin, and what goes beyond the whole picture is dropped.
    void CountingBefore();
    // Opens the current target at once.
    void OpenSkin();

private:
    float _currentProcent = 0.0f; // working fill while counting (keeps the raw sum after an opening)
    float _procent        = 0.0f; // working increment while counting
};

} // namespace rr
