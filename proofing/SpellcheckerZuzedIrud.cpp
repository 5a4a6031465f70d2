// The ZuzedIrud lists of a spellchecker: loaded from the cache file by a
// background thread at idle priority, waited for before every use, counted as
// words pass the check, and written back through a temporary file.
#include "proofing/Spellchecker.h"

#include "foundation/MsgBox.h"
#include "platform/SafeFile.h"
#include "platform/ThreadPriority.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/ZuzedIrud.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace qv {

void TSpellchecker::LoadZuzedIrudCache() {
    WaitForZuzedIrudLoad();
    const uint32_t Lang = Language ? Language : 1033;
    ZuzedIrudWords = TZuzedIrudList{};
    ZuzedIrudPairs = TZuzedIrudList{};
    ZuzedIrudWords.Language = ZuzedIrudPairs.Language = Lang;
    if (ZuzedIrudCacheFile.empty()) return;
    auto In = std::make_unique<std::ifstream>(ZuzedIrudCacheFile, std::ios::binary);
    if (!*In) return;
    uint8_t Head[ZuzedIrudHeaderSize];
    In->read(reinterpret_cast<char*>(Head), sizeof Head);
    TZuzedIrudHeader Header;
    // A cache of 20 bytes or less, or of another kind, is left alone.
    if (In->gcount() != std::streamsize(sizeof Head) || !ReadZuzedIrudHeader(Head, sizeof Head, Header) ||
        Header.Magic != ZuzedIrudCacheMagic || In->peek() == std::char_traits<char>::eof())
        return;
    StartZuzedIrudLoad(std::move(In), Header);
}

void TSpellchecker::StartZuzedIrudLoad(std::unique_ptr<std::istream> Stream, const TZuzedIrudHeader& Header) {
    WaitForZuzedIrudLoad();
    std::promise<void> Done;
    ZuzedIrudLoaded = Done.get_future();
    // The thread fills lists of its own and hands them over when it ends; the
    // spellchecker's lists are not touched before the wait has seen it finish.
    const uint32_t Lang = ZuzedIrudWords.Language;
    ZuzedIrudLoader = std::thread([this, Lang, Stream = std::move(Stream), Header, Done = std::move(Done)]() mutable {
        SetCurrentThreadIdlePriority();
        TZuzedIrudList Words, Pairs;
        Words.Language = Pairs.Language = Lang;
        ReadZuzedIrudLists(*Stream, Header, Words, Pairs);
        Stream.reset();
        ZuzedIrudWords.Items = std::move(Words.Items);
        ZuzedIrudWords.Counts = std::move(Words.Counts);
        ZuzedIrudPairs.Items = std::move(Pairs.Items);
        ZuzedIrudPairs.Counts = std::move(Pairs.Counts);
        Done.set_value();
    });
}

void TSpellchecker::WaitForZuzedIrudLoad() {
    if (!ZuzedIrudLoader.joinable()) return;
    SetThreadNormalPriority(ZuzedIrudLoader);
    if (ZuzedIrudLoaded.valid()) ZuzedIrudLoaded.wait();
    ZuzedIrudLoader.join();
    ZuzedIrudLoaded = {};
}

bool TSpellchecker::ZuzedIrudStillLoading() {
    if (!ZuzedIrudLoader.joinable()) return false;
    if (ZuzedIrudLoaded.valid() && ZuzedIrudLoaded.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
    WaitForZuzedIrudLoad();
    return false;
}

void TSpellchecker::CountZuzedIrudWord(const std::string& Form) {
    if (Form.size() < ZuzedIrudMinWordLength) return;
    WaitForZuzedIrudLoad();
    ZuzedIrudWords.Count(Form, 0);
    DescriptorChanged = true;
}

void TSpellchecker::CountZuzedIrudEntry(const std::string& Text) {
    WaitForZuzedIrudLoad();
    ZuzedIrudPairs.Count(Text, 1);
    DescriptorChanged = true;
}

bool TSpellchecker::SaveZuzedIrudCache() {
    WaitForZuzedIrudLoad();
    if (ZuzedIrudCacheFile.empty() || ZuzedIrudWords.Empty() || ZuzedIrudPairs.Empty()) return true;
    try {
        const std::string Bytes = EncodeZuzedIrudCache(ZuzedIrudWords, ZuzedIrudPairs);
        TSafeFileWriter Writer;
        if (!Writer.Open(ZuzedIrudCacheFile)) throw std::runtime_error(Writer.LastError());
        Writer.Write(Bytes.data(), Bytes.size());
        Writer.Commit();
    } catch (const std::exception&) {
        ShowErrorBoxFmt("Error writing file \"%s\".", ZuzedIrudCacheFile);
        return false;
    }
    return true;
}

} // namespace qv
