/*
 * Turns named recipes into mixer chunks and plays them on SDL_mixer's channels. Define stores a
 * recipe in one table; Play, Preload and the music start go through ChunkOf, which renders it and
 * keeps the chunk in the same entry. Chunks exist only between a successful Open and the next
 * Close, so a null chunk also stands for a closed device. The music's name and volume outlive the
 * device and the on/off switch, which lets Open and SetEnabled start the track again.
 */
#include "engine/platform/audio.h"

#include "engine/core/log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace rr {

namespace {

constexpr int    kChannels     = 16; // channel 0 is the music's, the others the effects'
constexpr int    kEffectsGroup = 1;
constexpr size_t kHistory      = 4096;
constexpr float  kHeadroom     = 0.55f; // SDL_mixer sums the channels unlimited: leave room for a few at once

struct Entry {
    SoundRecipe recipe;
    Mix_Chunk*  chunk = nullptr; // rendered on first use while the device is open
};

// Built on first use, so Define also works from another file's static initialisers. std::less<>
// allows lookup by string_view without making a string.
std::map<std::string, Entry, std::less<>>& Sounds() {
    static std::map<std::string, Entry, std::less<>> sounds;
    return sounds;
}
bool  g_device      = false;
float g_musicVolume = 0.5f;

void Put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(v & 0xff), b.push_back((v >> 8) & 0xff); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, v & 0xffff), Put16(b, v >> 16); }

// The samples as a mono 16-bit WAV image, which SDL_mixer converts to the device's format.
std::vector<uint8_t> WavImage(const std::vector<float>& samples) {
    std::vector<uint8_t> b;
    const uint32_t       data = static_cast<uint32_t>(samples.size() * 2);
    b.reserve(44 + data);
    for (char c : std::string_view("RIFF")) b.push_back(static_cast<uint8_t>(c));
    // The RIFF length leaves out its own 8 bytes of tag and size, hence 36 and not 44: 100 samples
    // give 200 data bytes and a length of 236.
    Put32(b, 36 + data);
    for (char c : std::string_view("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
    // Format 1 is uncompressed PCM, here with one channel; at 2 bytes a sample the byte rate is
    // 44100 * 2 = 88200.
    Put32(b, 16), Put16(b, 1), Put16(b, 1), Put32(b, Audio::kSampleRate), Put32(b, Audio::kSampleRate * 2);
    Put16(b, 2), Put16(b, 16);
    for (char c : std::string_view("data")) b.push_back(static_cast<uint8_t>(c));
    Put32(b, data);
    // A full-scale 1.0 becomes 0.55 * 32767, stored as 18021. Samples past about 1.82 are clamped,
    // as int16_t could not hold them.
    for (float s : samples)
        Put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(s * kHeadroom, -1.0f, 1.0f) * 32767.0f)));
    return b;
}

// Null means no device or a failed load. After a failure the entry stays empty, so the next call
// renders and tries again.
Mix_Chunk* ChunkOf(std::string_view name, Entry& e) {
    if (e.chunk || !g_device) return e.chunk;
    const std::vector<uint8_t> wav = WavImage(RenderSound(e.recipe, Audio::kSampleRate));
    // The stream only points into wav, which must live until the load returns; the last argument
    // makes the loader free the stream.
    e.chunk                        = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    if (!e.chunk) LogWarning("audio: sound '" + std::string(name) + "' could not be loaded: " + Mix_GetError());
    return e.chunk;
}

void FreeChunks() {
    for (auto& [name, e] : Sounds()) {
        if (e.chunk) Mix_FreeChunk(e.chunk);
        e.chunk = nullptr;
    }
}

// Begins the track from its start and loops it without end (-1). Callers check s_enabled first;
// this checks only the device and the name.
void StartMusicChannel() {
    if (!g_device || Audio::music().empty()) return;
    auto it = Sounds().find(Audio::music());
    if (it == Sounds().end()) return;
    if (Mix_Chunk* c = ChunkOf(it->first, it->second)) {
        Mix_Volume(0, static_cast<int>(g_musicVolume * MIX_MAX_VOLUME));
        Mix_PlayChannel(0, c, -1);
    }
}

} // namespace

bool Audio::Open(bool device) {
    Close();
    if (!device) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log(std::string("audio: no sound device (") + SDL_GetError() + "); the game runs silently");
        return false;
    }
    if (Mix_OpenAudio(kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
        Log(std::string("audio: no sound device (") + Mix_GetError() + "); the game runs silently");
        // Undone here because Close returns early while g_device is false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(1);
    // Effects get channels 1 to 15, so Play can take over the oldest of them without cutting the
    // music on 0.
    Mix_GroupChannels(1, kChannels - 1, kEffectsGroup);
    g_device = true;
    if (s_enabled) StartMusicChannel();
    return true;
}

void Audio::Close() {
    if (!g_device) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio(); // the audio thread has stopped: the chunks can go
    FreeChunks();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Sound was the last of SDL in use (a test, a program without a window): let SDL release its
    // process-wide state too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    g_device = false;
}

bool Audio::deviceOpen() { return g_device; }

void Audio::Define(std::string_view name, SoundRecipe recipe) {
    auto it = Sounds().find(name);
    if (it == Sounds().end()) it = Sounds().emplace(std::string(name), Entry{}).first;
    // The old chunk must go with the old recipe, or ChunkOf would keep returning the earlier
    // rendering.
    if (it->second.chunk) {
        if (g_device) Mix_HaltChannel(-1);
        Mix_FreeChunk(it->second.chunk);
        it->second.chunk = nullptr;
    }
    it->second.recipe = std::move(recipe);
}

bool Audio::Has(std::string_view name) { return Sounds().count(name) > 0; }

std::vector<std::string> Audio::Names() {
    std::vector<std::string> names;
    for (const auto& [name, e] : Sounds()) names.push_back(name);
    return names;
}

// Without a device this renders nothing, because ChunkOf returns early.
void Audio::Preload() {
    for (auto& [name, e] : Sounds()) ChunkOf(name, e);
}

void Audio::Play(std::string_view name, float volume, float pan) {
    if (!s_enabled) return;
    auto it = Sounds().find(name);
    if (it == Sounds().end()) {
        LogWarning("audio: no sound named '" + std::string(name) + "'");
        return;
    }
    volume = std::clamp(volume, 0.0f, 1.0f);
    pan    = std::clamp(pan, -1.0f, 1.0f);
    // Counted before the device is looked at, so silent runs record plays too. A full history
    // drops its oldest entry while the count goes on: after 5000 plays the count is 5000 and the
    // history holds 4096.
    ++s_calls;
    if (s_history.size() >= kHistory) s_history.erase(s_history.begin());
    s_history.push_back({std::string(name), volume, pan});
    if (s_trace) {
        std::string line = "sound " + std::string(name);
        char        extra[48];
        if (volume < 1.0f || pan != 0.0f)
            std::snprintf(extra, sizeof extra, " (volume %.2f, pan %+.2f)", volume, pan), line += extra;
        Log(line);
    }

    Mix_Chunk* chunk = ChunkOf(it->first, it->second);
    if (!chunk) return;
    int channel = Mix_GroupAvailable(kEffectsGroup);
    // With all 15 effect channels busy, the effect started longest ago gives way to the new one.
    if (channel < 0) {
        channel = Mix_GroupOldest(kEffectsGroup);
        if (channel < 0) return;
        Mix_HaltChannel(channel);
    }
    // Volume and pan are set before the channel starts, so the first samples already have them.
    Mix_Volume(channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
    // Panning only lowers the far side: pan 0 gives 255 and 255, pan 0.5 gives 128 left and 255
    // right.
    const auto side = [](float v) { return static_cast<Uint8>(std::lround(255.0f * std::clamp(v, 0.0f, 1.0f))); };
    Mix_SetPanning(channel, side(1.0f - pan), side(1.0f + pan));
    Mix_PlayChannel(channel, chunk, 0);
}

void Audio::PlayMusic(std::string_view name, float volume) {
    if (!Has(name)) {
        LogWarning("audio: no music named '" + std::string(name) + "'");
        return;
    }
    // Asking again for the track already playing leaves it running instead of starting it over.
    if (s_music == name && g_device && Mix_Playing(0)) return;
    s_music       = std::string(name);
    g_musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (s_trace && s_enabled) Log("music " + s_music);
    if (s_enabled) StartMusicChannel();
}

void Audio::StopMusic() {
    // Clearing the name keeps Open and SetEnabled from starting the track again.
    s_music.clear();
    if (g_device) Mix_HaltChannel(0);
}

void Audio::SetEnabled(bool on) {
    if (on == s_enabled) return;
    s_enabled = on;
    if (!g_device) return;
    if (on) StartMusicChannel();
    else Mix_HaltChannel(-1);
}

void Audio::ResetCount() {
    s_calls = 0;
    s_history.clear();
}

} // namespace rr
