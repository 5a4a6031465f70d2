#pragma once
// Command tests run against the program's one command manager and hot-key
// manager. TCommandFixture gives each test clean hooks, no groups, no pushed
// document and a clock of its own, and puts everything back afterwards.
#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "document/Doc.h"
#include "document/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

// A plain group that records what runs and answers a check of its own.
class TRecordingGroup : public TCommandGroup {
public:
    std::vector<int32_t>* Log = nullptr;
    std::function<bool(int32_t)> Check;   // empty: always enabled
    bool IsEnabled(int32_t Id) override { return Check ? Check(Id) : true; }
    void Execute(int32_t Id) override {
        if (Log)
            Log->push_back(Id);
    }
};

class TRecordingValuedGroup : public TValuedCommandGroup {
public:
    std::vector<std::pair<int32_t, const void*>>* Log = nullptr;
    // Sees the value while it is alive (it may live on the caller's stack).
    std::function<void(int32_t, const void*)>* Inspect = nullptr;
    void Execute(int32_t Id, const void* Value) override {
        if (Log)
            Log->emplace_back(Id, Value);
        if (Inspect && *Inspect)
            (*Inspect)(Id, Value);
    }
};

class TCommandFixture : public ::testing::Test {
protected:
    static constexpr int32_t GroupStarts[8] = {cmgFileTools, cmgEditInsert, cmgView,   cmgParagraph,
                                               cmgFont,      cmgFormatObject, cmgWindow, cmgHelp};
    uint32_t Now = 100000;
    std::vector<int32_t> Ran;
    std::vector<std::pair<int32_t, const void*>> RanValued;
    std::function<void(int32_t, const void*)> InspectValue;
    std::vector<std::string> Messages;

    void SetUp() override {
        CommandHooks() = TCommandHooks{};
        HotKeyHooks() = THotKeyHooks{};
        HotKeyHooks().ShowUnavailableMessage = [this](const std::string& Text) { Messages.push_back(Text); };
        HotKeyHooks().AddEntropy = [](uint8_t) {};
        SetCommandTickSource([this] { return Now; });
        ClearGroups();
        ResetHotKeys();
        CommandManager().ToolbarsCustomizing = false;
        SetActiveDoc(nullptr);
    }

    void TearDown() override {
        ClearGroups();
        ResetHotKeys();
        CommandHooks() = TCommandHooks{};
        HotKeyHooks() = THotKeyHooks{};
        SetCommandTickSource(nullptr);
        CommandManager().ToolbarsCustomizing = false;
        SetActiveDoc(nullptr);
    }

    static void ClearGroups() {
        for (int32_t Start : GroupStarts)
            CommandManager().SetGroup(Start, nullptr);
        for (int32_t I = 0; I < 6; ++I)
            CommandManager().SetValuedGroup(cmgFirstValued + 3000 * I, nullptr);
    }

    static void ResetHotKeys() {
        THotKeyManager& Keys = HotKeyManager();
        Keys.LoadOverrides({});
        for (auto& List : Keys.ComplexHotKeys)
            List.clear();
        Keys.SymbolHotKeyList.clear();
        Keys.PendingKey = 0;
        Keys.KeyHandled = false;
        Keys.AltCodeMode = false;
        Keys.AltCodeText.clear();
        Keys.ExtHintHelpId = 0;
        SetNumLockState(true);
    }

    // Every plain group records into Ran; Check decides the enabled state.
    void InstallRecordingGroups(std::function<bool(int32_t)> Check = {}) {
        for (int32_t Start : GroupStarts) {
            auto Group = std::make_unique<TRecordingGroup>();
            Group->Log = &Ran;
            Group->Check = Check;
            CommandManager().SetGroup(Start, std::move(Group));
        }
        for (int32_t I = 0; I < 6; ++I) {
            auto Group = std::make_unique<TRecordingValuedGroup>();
            Group->Log = &RanValued;
            Group->Inspect = &InspectValue;
            CommandManager().SetValuedGroup(cmgFirstValued + 3000 * I, std::move(Group));
        }
    }
};

} // namespace qv::test
