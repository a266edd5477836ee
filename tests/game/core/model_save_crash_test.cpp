// Model::Save under kill -9: a child process saves over and over and is killed at a moment of no
// one's choosing; the store it leaves holds the seven keys of one Save, never a mix of two.
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "game/core/model.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace rr {
namespace {

namespace fs = std::filesystem;

// Save number n writes: Level n + 1, TotalCountMoney n, CurrentLeaderPosition 10000 - n, skin
// target 1 + n % 3 (both indices), fill (n % 100) / 100, opened from the second Save on.
[[noreturn]] void SaveForever(const std::string& dir) {
    SettingsStore::Open(dir);
    Scene scene("Crash", 0);
    Scene::SetActive(&scene);
    Model* m = scene.CreateObject("Model")->AddComponent<Model>();
    for (int n = 1;; ++n) {
        m->SetTotalCountMoney(n);
        m->SetCurrentLeaderPosition(10000 - n);
        SkinController& skin = m->SkinController();
        skin.indexSkin = skin.indexSkinBG = 1 + n % 3;
        skin.currentProcent               = static_cast<float>(n % 100) / 100.0f;
        skin.skinIsOpen                   = n >= 2;
        m->Save();
    }
}

TEST(ModelSaveCrash, AKillAtAnyMomentLeavesTheValuesOfOneSave) {
    for (int round = 0; round < 6; ++round) {
        char tmpl[] = "/tmp/ramrun-crash-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string dir = tmpl;
        const pid_t       pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) SaveForever(dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + 37 * round));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        SettingsStore::Open(dir);
        const int n = SettingsStore::GetInt("TotalCountMoney", 0);
        if (n == 0) { // killed before the first Save was written: nothing of one
            EXPECT_FALSE(SettingsStore::HasKey("Level"));
        } else {
            EXPECT_EQ(SettingsStore::GetInt("Level"), n + 1) << "round " << round;
            EXPECT_EQ(SettingsStore::GetInt("CurrentLeaderPosition"), 10000 - n);
            EXPECT_EQ(SettingsStore::GetInt("SkinIndex"), 1 + n % 3);
            EXPECT_EQ(SettingsStore::GetInt("SkinIndexBG"), 1 + n % 3);
            EXPECT_FLOAT_EQ(SettingsStore::GetFloat("SkinProgress"), static_cast<float>(n % 100) / 100.0f);
            EXPECT_EQ(SettingsStore::GetInt("SkinIsOpen"), n >= 2 ? 1 : 0);
        }
        SettingsStore::Close();
        SettingsStore::DeleteAll();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

} // namespace
} // namespace rr
