#include "panels/ClipHistory.h"
#include "panels/VizoBank.h"

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/ToolbarManager.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "platform/Clipboard.h"
#include "platform/CodePages.h"
#include "shell/ClipboardManager.h"
#include "shell/IdleWork.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace qv {

namespace {

constexpr int32_t ClipHistoryBit = 0x800;   // Edit flags: Clipboard History
constexpr uint32_t NoClipData = 0x80000000u;
const char* const HistoryFolderPrefix = "QvlClipHistory-";

std::string& ChHistoryFolderName() {
    static std::string Folder;
    return Folder;
}

constexpr uint32_t ChCollectDelayMs = 50;

uint32_t ChTicks() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// A new file of the history folder, made exclusively and readable by the user alone.
std::string ChWriteFile(const std::string& Bytes) {
    const std::string Folder = ClipHistoryFolder();
    if (Folder.empty()) return {};
    static uint32_t Counter = 0;
    for (int Attempt = 0; Attempt < 1000; ++Attempt) {
        const std::string Name = Folder + "clip" + std::to_string(++Counter) + ".tmp";
        std::FILE* File = std::fopen(Name.c_str(), "wbx");
        if (!File) continue;
        std::error_code Error;
        std::filesystem::permissions(Name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, Error);
        const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
        const bool Closed = std::fclose(File) == 0;
        if (Written && Closed) return Name;
        std::filesystem::remove(Name, Error);
        return {};
    }
    return {};
}

std::u16string ChUtf16(const std::string& Bytes) {
    std::u16string Text(Bytes.size() / 2, u'\0');
    for (size_t I = 0; I < Text.size(); ++I)
        Text[I] = char16_t(uint8_t(Bytes[2 * I]) | (uint8_t(Bytes[2 * I + 1]) << 8));
    return Text;
}

bool ChHistoryOn() { return (Options.Edit.Flags & ClipHistoryBit) != 0; }

int32_t ChDocsToKeep() { return std::clamp(Options.General.DocsToKeep, 0, 30); }

} // namespace

// ---------------------------------------------------------------------------

std::string ClipHistoryFolder() {
    std::string& Folder = ChHistoryFolderName();
    if (!Folder.empty()) return Folder;
    std::string Temp = GetTempFolder();
    if (Temp.empty()) return {};
    if (Temp.back() != '/') Temp += '/';
    const std::string Path = Temp + HistoryFolderPrefix + std::to_string(ProgramInstanceNumber());
    std::error_code Error;
    std::filesystem::create_directory(Path, Error);
    if (!std::filesystem::is_directory(Path, Error)) return {};
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, Error);
    Folder = Path + "/";
    return Folder;
}

void RemoveClipHistoryFolder() {
    ClipboardManager().ClearHistory();
    std::string& Folder = ChHistoryFolderName();
    if (Folder.empty()) return;
    std::error_code Error;
    std::filesystem::remove_all(Folder, Error);
    Folder.clear();
}

void RemoveStaleClipHistoryFolders() {
    std::string Temp = GetTempFolder();
    if (Temp.empty()) return;
    std::error_code Error;
    const std::string Prefix = HistoryFolderPrefix;
    for (const auto& Entry : std::filesystem::directory_iterator(Temp, Error)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.rfind(Prefix, 0) != 0) continue;
        const std::string Pid = Name.substr(Prefix.size());
        if (Pid.empty() || !std::all_of(Pid.begin(), Pid.end(), [](char C) { return C >= '0' && C <= '9'; })) continue;
        if (Pid == std::to_string(ProgramInstanceNumber())) continue;
        // The run that made it still goes on: its history stays.
        if (std::filesystem::exists("/proc/" + Pid, Error)) continue;
        std::error_code Ignored;
        std::filesystem::remove_all(Entry.path(), Ignored);
    }
}

bool IsPrivateClipboardContent(const TClipboardSource& Source, const TClipboardManager& Manager) {
    const int32_t Hint = RegisterClipboardFormat("x-kde-passwordManagerHint");
    if (Source.HasFormat(Hint) && Source.GetData(Hint).rfind("secret", 0) == 0) return true;
    return ClipboardOwnedByProgram() && Manager.LastCopySourceFormat == dfEncrypted;
}

std::u16string ClipHistoryCaption(const std::u16string& Whole) {
    std::u16string Text = Whole.substr(0, std::min<size_t>(75, Whole.find(u'\0')));
    auto Visible = [](char16_t C) { return C > 32; };
    Text.erase(Text.begin(), std::find_if(Text.begin(), Text.end(), Visible));
    size_t Cut = Text.find(u'\r');
    if (Cut == std::u16string::npos) Cut = Text.find(u'\n');
    if (Cut != std::u16string::npos) Text.resize(Cut);
    Text.erase(Text.begin(), std::find_if(Text.begin(), Text.end(), Visible));
    while (!Text.empty() && !Visible(Text.back())) Text.pop_back();
    if (Text.empty()) return Text;
    const size_t Length = std::min(Whole.size(), Whole.find(u'\0'));
    if (Length > 75) Text += u"...";
    return u"\"" + Text + u"\"";
}

// ---------------------------------------------------------------------------

TClipHistoryItem::TClipHistoryItem(TClipboardManager& Manager, int32_t AFormat) {
    int32_t Used = AFormat;
    const std::string* Data = Manager.GetDataWithFallback(Used);
    if (!Data) return;
    FileName = ChWriteFile(*Data);
    if (FileName.empty()) return;
    Format = Used;
    if (const std::string* Unicode = Manager.GetFormatData(CF_UNICODETEXT)) {
        Caption = ClipHistoryCaption(ChUtf16(*Unicode));
    } else if (const std::string* Ansi = Manager.GetFormatData(CF_TEXT)) {
        std::u16string Wide;
        MultiByteToWide(1252, *Ansi, Wide);
        Caption = ClipHistoryCaption(Wide);
    }
    if (Caption.empty()) {
        ++Manager.ClipCounter;
        const bool Picture = Format == CF_BITMAP || Format == CF_DIB || Format == CF_ENHMETAFILE ||
                             Manager.HasFormat(CF_BITMAP) || Manager.HasFormat(CF_DIB);
        const std::string Text = (Picture ? "Clip %d (picture)" : "Clip %d");
        char Buffer[48];
        std::snprintf(Buffer, sizeof Buffer, Text.c_str(), Manager.ClipCounter);
        Caption.assign(Buffer, Buffer + std::char_traits<char>::length(Buffer));
    }
    Manager.ReadHTMLSource();
    HTMLText = std::move(Manager.HTMLText);
    SourceURL = std::move(Manager.SourceURL);
    Manager.HTMLText.clear();
    Manager.SourceURL.clear();
}

TClipHistoryItem::~TClipHistoryItem() {
    if (FileName.empty()) return;
    std::error_code Error;
    std::filesystem::remove(FileName, Error);
}

std::string TClipHistoryItem::LoadData() const {
    std::string Bytes;
    if (FileName.empty()) return Bytes;
    if (std::FILE* File = std::fopen(FileName.c_str(), "rb")) {
        char Buffer[65536];
        for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;) Bytes.append(Buffer, N);
        std::fclose(File);
    }
    if (Format == CF_UNICODETEXT) {
        for (size_t I = 0; I + 1 < Bytes.size(); I += 2)
            if (Bytes[I] == 0 && Bytes[I + 1] == 0) {
                Bytes.resize(I);
                break;
            }
    } else if (Format == CF_TEXT) {
        Bytes.resize(std::min(Bytes.size(), Bytes.find('\0')));
    }
    return Bytes;
}

// ---------------------------------------------------------------------------
// The manager's history

void TClipboardManager::NoteClipboardChange() {
    ClipboardChangePending = true;
    ClipboardChangeTime = ChTicks();
}

void TClipboardManager::AddHistoryItem() {
    if (ChDocsToKeep() <= 0 || VizoCollectsClipboard || !IsOpen()) return;
    TClipboardSource Offered;
    for (int32_t Format : AvailableFormats)
        if (const std::string* Data = GetFormatData(Format)) Offered.SetData(Format, *Data);
    if (IsPrivateClipboardContent(Offered, *this)) return;
    auto Item = std::make_unique<TClipHistoryItem>(*this, GetPreferredFormat());
    if (uint32_t(Item->Format) == NoClipData) return;
    History.insert(History.begin(), std::move(Item));
    while (History.size() > size_t(ChDocsToKeep())) History.pop_back();
}

bool TClipboardManager::PasteHistoryItem(size_t Index) {
    if (Index >= History.size()) return false;
    TClipHistoryItem* Item = History[Index].get();
    TClipboardSource Source;
    Source.SetData(Item->Format, Item->LoadData());
    if (!Item->HTMLText.empty() && Item->Format != HtmlFormat) Source.SetData(HtmlFormat, Item->HTMLText);
    struct TPasting {
        TClipboardManager& M;
        const TClipboardSource* Saved;
        ~TPasting() {
            M.PastedItem = nullptr;
            M.DataObject = Saved;
        }
    } Pasting{*this, DataObject};
    PastedItem = Item;
    DataObject = &Source;
    HTMLText = Item->HTMLText;
    SourceURL = Item->SourceURL;
    CommandManager().ExecuteCommand(3360);
    // The item pasted becomes the newest.
    auto It = std::find_if(History.begin(), History.end(), [Item](const auto& P) { return P.get() == Item; });
    if (It != History.end()) std::rotate(History.begin(), It, It + 1);
    return true;
}

void TClipboardManager::ClearHistory() {
    PastedItem = nullptr;
    History.clear();
}

void TClipboardManager::TrimHistory() {
    if (!ChHistoryOn()) {
        ClearHistory();
        return;
    }
    while (History.size() > size_t(ChDocsToKeep())) History.pop_back();
}

// ---------------------------------------------------------------------------

void CollectClipboardChange() {
    TClipboardManager& M = ClipboardManager();
    if (!M.ClipboardChangePending) return;
    // The change is taken 50 ms after it came, and a clipboard owner that does
    // not answer at once is tried again later: with the timers at rest the idle
    // pass that does it is asked for, as nothing else may bring one.
    const uint32_t Since = ChTicks() - M.ClipboardChangeTime;
    if (Since < ChCollectDelayMs) {
        IdleWork().WakeIn(ChCollectDelayMs - Since);
        return;
    }
    if (!M.Open(0)) {
        IdleWork().WakeIn(ChCollectDelayMs);
        return;
    }
    M.ClipboardChangePending = false;
    if (M.CanPaste()) {
        const bool Changed = M.ContentChanged();
        if (ChHistoryOn() && Changed) M.AddHistoryItem();
        if (M.VizoCollectsClipboard && Changed) CollectIntoVizoBank();
    }
    M.Close();
    RequestUIUpdate();
}

void InstallClipboardHistory() {
    RemoveStaleClipHistoryFolders();
    IdleWork().AddIdleStep(TIdleStep::ClipBankCollection, CollectClipboardChange);
    ToolbarManagerHooks().ClipboardHistory = [] {
        std::vector<std::u16string> Captions;
        for (const auto& Item : ClipboardManager().History) Captions.push_back(Item->Caption);
        return Captions;
    };
    ToolbarManagerHooks().PasteClipboardHistoryItem = [](size_t Index) { ClipboardManager().PasteHistoryItem(Index); };
    FileCommandServices().ClearClipboardHistory = [] { ClipboardManager().ClearHistory(); };
    ClipboardManager().FurtherPasteSource = [] { return ClipboardManager().PastedItem != nullptr; };
    auto Previous = std::move(OptionsHolder().Hooks.OptionsApplied);
    OptionsHolder().Hooks.OptionsApplied = [Previous = std::move(Previous)] {
        if (Previous) Previous();
        ClipboardManager().TrimHistory();
    };
}

} // namespace qv
