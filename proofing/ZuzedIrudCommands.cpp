// The Zuzed Irud commands 863 (edit the list and its switches) and 864 (add the
// selected texts).
#include "proofing/ZuzedIrudCommands.h"

#include "document/Doc.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "proofing/LexiconCompare.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {

constexpr int32_t ZicOnBit = 0x1000;
constexpr int32_t ZicOfferBit = 0x2000;
constexpr int32_t ZicExcludeProtectedBit = 0x4000;
// Stands for text without a usable language; ZicSpellchecker has a message of its own for it.
constexpr uint16_t ZicNoLanguage = 1024;

std::string ZicLanguageName(uint16_t Language) { return LangManager().GetLanguageName(Language); }

// The spellchecker of the language, remembered; nullptr after the message.
TSpellchecker* ZicSpellchecker(uint16_t Language) {
    TSpellchecker* S = SpellcheckManager().FindSpellchecker(Language, true);
    // Stored before the test, so a failed search also replaces the spellchecker remembered earlier
    // with nullptr.
    ZuzedIrudCommandSpellchecker() = S;
    if (S) return S;
    if (Language == ZicNoLanguage) {
        ShowInfoBox("Zuzed Irud is not available for text fragments marked with the \"<none>\" language.");
    } else {
        const std::string Name = ZicLanguageName(Language);
        ShowInfoBox(FormatMessage(FormatMessage("Zuzed Irud is not available for the \"%s\" language because you do "
                                                "not have a spellchecker for this language. Please install a "
                                                "spellchecker for \"%s\" first.",
                                                Name),
                                  Name));
    }
    return nullptr;
}

void ZicSetFlag(int32_t Bit, bool On) {
    if (On) Options.Edit.Flags |= Bit;
    else Options.Edit.Flags &= ~Bit;
}

// The cast matters where char is signed: the byte 0xA0 is then negative and would never equal the
// int 160.
bool ZicIsBlank(char C) { return C == ' ' || C == '\t' || C == char(0xA0); }

} // namespace

// Returns a reference to the one shared slot, so callers can assign to it as well as read it. The
// slot holds a plain pointer and does not own the spellchecker.
TSpellchecker*& ZuzedIrudCommandSpellchecker() {
    static TSpellchecker* Remembered = nullptr;
    return Remembered;
}

TZuzedIrudListEditor& ZuzedIrudListEditor() {
    static TZuzedIrudListEditor Editor;
    return Editor;
}

// The selection's common format decides, or the caret's format when nothing is selected. If that
// leaves the language unset, the character format just after the start of the selection or the
// caret is asked instead.
uint16_t ZuzedIrudCommandLanguage(TDoc& Doc) {
    int32_t Language = Doc.HasSelection() ? Doc.GetCommonCharFormat(*Doc.Selection)[csLanguage]
                                          : Doc.SelectionCharFormat[csLanguage];
    if (Language == UnsetInt32) {
        const TDocPos Start = Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start : Doc.Caret;
        TDocPos After;
        // One step right, but not beyond the last offset of the paragraph: with a length of 6,
        // offset 2 gives 3 and offset 5 stays 5. The inner max keeps the limit at 0 for an empty
        // paragraph.
        MakePos(Start.Par, std::min(Start.Offset + 1, std::max(0, Doc.ParLength(Start.Par) - 1)), After);
        Language = Doc.GetCharFormatAt(After)[csLanguage];
    }
    return Language == UnsetInt32 || Language <= 0 ? ZicNoLanguage : uint16_t(Language);
}

// Gathers switches from two places, the global options and this spellchecker.
// RestoreZuzedIrudSwitches writes the same four back, so a switch added here must be added there
// too.
TZuzedIrudSwitches CurrentZuzedIrudSwitches(const TSpellchecker& S) {
    TZuzedIrudSwitches W;
    W.On = (Options.Edit.Flags & ZicOnBit) != 0;
    W.Collects = S.ZuzedIrudCollectsWords;
    W.ExcludeProtected = (Options.Edit.Flags & ZicExcludeProtectedBit) != 0;
    W.SuggAddedLength = Options.Edit.ZuzedIrud_SuggAddedLength;
    return W;
}

void RestoreZuzedIrudSwitches(TSpellchecker& S, const TZuzedIrudSwitches& W) {
    ZicSetFlag(ZicOnBit, W.On);
    ZicSetFlag(ZicExcludeProtectedBit, W.ExcludeProtected);
    S.ZuzedIrudCollectsWords = W.Collects;
    Options.Edit.ZuzedIrud_SuggAddedLength = W.SuggAddedLength;
}

// Replaces the whole list while keeping known counts; Items may come in any order, with empty
// texts and repeats. The load is waited for first, because the old counts are looked up in the
// loaded list.
void SetZuzedIrudEntries(TSpellchecker& S, const std::vector<std::string>& Items) {
    S.WaitForZuzedIrudLoad();
    TZuzedIrudList& List = S.ZuzedIrudWords;
    const TLexiconCollator& C = TLexiconCollator::Of(List.Language);
    std::vector<std::pair<std::string, int32_t>> Entries;
    Entries.reserve(Items.size());
    for (const std::string& Item : Items) {
        if (Item.empty()) continue;
        // Must happen before List.Clear. The search ignores case, so changing paris with count 7
        // to Paris keeps the 7, while a text not found starts at 0.
        const int32_t Was = List.IndexOf(Item);
        Entries.emplace_back(Item, Was >= 0 ? List.Counts[size_t(Was)] : 0);
    }
    // Restores the order that IndexOf searches by. Being stable, it leaves texts that differ only
    // in case in the order given, so the first of them is the one kept below.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [&C](const auto& A, const auto& B) { return C.Compare(A.first, B.first) < 0; });
    List.Clear();
    for (auto& [Text, Count] : Entries) {
        if (!List.Items.empty() && C.Compare(List.Items.back(), Text) == 0) continue;
        List.Items.push_back(std::move(Text));
        List.Counts.push_back(Count);
    }
}

// Adds one text or raises its count. A new text with capitals may be stored in another spelling:
// HOUSE becomes house if the spellchecker accepts that, PARIS becomes Paris if that is the first
// suggestion for paris, and otherwise the text stays as typed.
void AddTextToZuzedIrud(TSpellchecker& S, const std::string& Text) {
    S.WaitForZuzedIrudLoad();
    TZuzedIrudList& List = S.ZuzedIrudWords;
    // An entry found here compares equal to Text, so its spelling can be replaced in place without
    // disturbing the sort order.
    const int32_t At = List.IndexOf(Text);
    if (At >= 0) {
        // The list holds it already (letter case aside): the shorter spelling stays.
        if (Text.size() < List.Items[size_t(At)].size()) List.Items[size_t(At)] = Text;
        int32_t& Count = List.Counts[size_t(At)];
        if (Count < INT32_MAX) ++Count;
        return;
    }
    const TLexiconCollator& C = TLexiconCollator::Of(List.Language);
    const std::string Lower = C.Lower(Text);
    // Without capitals there is no letter case to settle, so the spellchecker is not asked.
    if (Lower == Text) {
        List.Count(Text, 0);
        return;
    }
    // Capitals: the lower-case form when the spellchecker takes it, its first
    // suggestion when that differs only in letter case, else the text as typed.
    std::vector<std::string> Suggestions;
    if (S.CheckWord(Lower, nullptr, false, &Suggestions, S.Language) == wcCorrect) {
        List.Count(Lower, 0);
    } else if (!Suggestions.empty() && C.Lower(Suggestions.front()) == Lower) {
        List.Count(Suggestions.front(), 0);
    } else {
        List.Count(Text, 0);
    }
}

void RunZuzedIrudEditor(TDoc& Doc) {
    const uint16_t Language = ZuzedIrudCommandLanguage(Doc);
    TSpellchecker* S = ZicSpellchecker(Language);
    if (!S) return;
    S->WaitZuzedIrudLoaded();
    // Taken before the editor runs, since the editor gets the spellchecker itself and may change
    // switches while it is open.
    const TZuzedIrudSwitches Kept = CurrentZuzedIrudSwitches(*S);
    // The editor works on a copy, so the list itself stays as it was unless the edit is accepted.
    std::vector<std::string> Items = S->ZuzedIrudWords.Items;
    const TZuzedIrudListEditor& Editor = ZuzedIrudListEditor();
    // With no editor set, this ends like a cancelled edit.
    if (!Editor || !Editor(*S, Items, FormatMessage("Zuzed Irud - %s", ZicLanguageName(Language)))) {
        RestoreZuzedIrudSwitches(*S, Kept);
        return;
    }
    SetZuzedIrudEntries(*S, Items);
    Options.Edit.Flags &= ~ZicOfferBit;
    S->DescriptorChanged = true;
}

// One language, and so one spellchecker, serves the whole selection, even when it has several
// ranges.
void AddSelectionToZuzedIrud(TDoc& Doc) {
    if (!Doc.HasSelection()) return;
    const uint16_t Language = ZuzedIrudCommandLanguage(Doc);
    TSpellchecker* S = ZicSpellchecker(Language);
    if (!S) return;
    S->WaitZuzedIrudLoaded();
    for (int32_t R = Doc.Selection->RangeCount() - 1; R >= 0; --R) {
        const TDocRange& Range = *Doc.Selection->GetRange(R);
        // The part of the range in its first paragraph, its paragraph mark left out.
        const int32_t Par = Range.Start.Par;
        // The paragraph length includes its mark, hence the - 1: a range that starts at offset 4
        // of a paragraph of length 10 and runs into the next one ends at 9 and yields 5
        // characters.
        const int32_t End = Range.End.Par == Par ? Range.End.Offset : Doc.ParLength(Par) - 1;
        std::string Text = GetSpellText(Doc, TWordSpan{Par, Range.Start.Offset, std::max(0, End - Range.Start.Offset)},
                                        Language);
        while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n')) Text.pop_back();
        size_t Lead = 0;
        while (Lead < Text.size() && ZicIsBlank(Text[Lead])) ++Lead;
        Text.erase(0, Lead);
        // An overlong text ends the whole command. Ranges are taken from last to first, so those
        // after this one have already been added and stay.
        if (Text.size() > ZuzedIrudLongestEntry) {
            ShowErrorBox(FormatMessage(
                "The string that you want to add to Zuzed Irud is overlong. The maximum allowed is %d characters.",
                std::to_string(ZuzedIrudLongestEntry)));
            return;
        }
        if (Text.empty()) continue;
        AddTextToZuzedIrud(*S, Text);
        // Set only once a text has really been added; ranges that come out empty leave it alone.
        S->DescriptorChanged = true;
    }
}

} // namespace qv
