/*
 * Finds the word the Thesaurus command works on, looks up its meanings and puts the chosen synonym
 * in its place. ThesaurusWordAt records the word's range, language and normalised text; the
 * command hands these to the dialog installed in ThesaurusDialog, and ReplaceThesaurusWord edits
 * the recorded range. The dialog must be installed first, since without it the command is disabled
 * and does nothing. The range is taken before the dialog opens, so it is only right if the
 * paragraph stays unchanged until the replacement.
 */
#include "proofing/Thesaurus.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Editing.h"
#include "foundation/Constants.h"
#include "foundation/Locale.h"
#include "platform/Locale.h"
#include "proofing/WordForms.h"

#include <algorithm>

namespace qv {

namespace {

// Operation name of the replacement ("Thesaurus").
constexpr uint8_t ThOperationName = 61;
constexpr int32_t ThMaxWordLength = 64;
// The replacement is at most as long as the lookup's result buffer.
constexpr size_t ThMaxReplacement = 255;

bool ThIsApostrophe(char16_t C) { return C == u'\'' || C == u'`' || C == 0x2018 || C == 0x2019 || C == 0x00B4; }

// Places before and after the paragraph count as separators, so a word at either edge is bounded.
// Characters from 256 up are treated as part of a word.
bool ThIsSeparatorAt(TDoc& Doc, int32_t Par, int32_t Offset) {
    if (Offset < 0 || Offset >= Doc.ParLength(Par)) return true;
    const char16_t C = Doc.CharAt(Par, Offset);
    return C < 256 && WordSeparators.Contains(uint8_t(C));
}

} // namespace

TThesaurusWord ThesaurusWordAt(TDoc& Doc) {
    TThesaurusWord W;
    if (Doc.HasSelection()) {
        const TDocRange& R = *Doc.Selection->GetRange(0);
        const int32_t Length = R.End.Offset - R.Start.Offset;
        // The characters just outside the selection must be separators and those just inside must
        // not be. An unsuitable selection leaves the word unusable; the word at the caret is not
        // taken instead.
        if (Doc.Selection->RangeCount() == 1 && R.Start.Par == R.End.Par && Length > 0 && Length < ThMaxWordLength &&
            ThIsSeparatorAt(Doc, R.Start.Par, R.Start.Offset - 1) && ThIsSeparatorAt(Doc, R.End.Par, R.End.Offset) &&
            !ThIsSeparatorAt(Doc, R.Start.Par, R.Start.Offset) && !ThIsSeparatorAt(Doc, R.End.Par, R.End.Offset - 1)) {
            W.Usable = true;
            W.Par = R.Start.Par;
            W.Start = R.Start.Offset;
            W.End = R.End.Offset;
        }
    } else {
        const TDocSpan Word = Doc.GetWordAt(Doc.Caret);
        if (Word.Count > 0 && Word.Count < ThMaxWordLength) {
            W.Usable = true;
            W.Par = Word.Pos.Par;
            W.Start = Word.Pos.Offset;
            W.End = Word.Pos.Offset + Word.Count;
        }
    }
    if (!W.Usable) return W;
    W.Language = Doc.LanguageAt(W.Par, W.Start + 1);
    for (int32_t K = W.Start; K < W.End; ++K) {
        char16_t C = Doc.CharAt(W.Par, K);
        // Each character is replaced by exactly one other, so Text stays as long as the range from
        // Start to End.
        if (C == tcNoBreakHyphen || C == 0x2011) C = u'-';
        if (ThIsApostrophe(C)) {
            W.Apostrophe = C;
            C = u'\'';
        }
        W.Text.push_back(C);
    }
    return W;
}

WideString ThesaurusReplacementText(const TThesaurusWord& Word, const WideString& Replacement) {
    WideString R = Replacement.substr(0, ThMaxReplacement);
    const WideString Upper = UpperCaseInLanguage(Word.Text, Word.Language);
    const WideString Lower = LowerCaseInLanguage(Word.Text, Word.Language);
    // A word without letters equals both its upper and its lower form, so the second comparison
    // keeps it from counting as capitals.
    const bool AllCaps = Word.Text == Upper && Word.Text != Lower;
    if (AllCaps) {
        R = UpperCaseInLanguage(R, Word.Language);
    } else if (!Word.Text.empty() && Word.Text.substr(0, 1) == Upper.substr(0, 1) &&
               Word.Text.substr(0, 1) != Lower.substr(0, 1) && R == LowerCaseInLanguage(R, Word.Language) &&
               !R.empty()) {
        // Only a replacement wholly in small letters gets the capital: for "Big", "large" becomes
        // "Large", while a synonym with capitals of its own stays as it is.
        R = UpperCaseInLanguage(R.substr(0, 1), Word.Language) + R.substr(1);
    }
    if (Word.Apostrophe != 0)
        std::replace(R.begin(), R.end(), char16_t(u'\''), Word.Apostrophe);
    return R;
}

bool ReplaceThesaurusWord(TDoc& Doc, const TThesaurusWord& Word, const WideString& Replacement) {
    if (!Word.Usable || Replacement.empty()) return false;
    Doc.SelectRange(Word.Par, Word.Start, Word.Par, Word.End, 0);
    WideString Text = ThesaurusReplacementText(Word, Replacement);
    // PerformEdit gets pointers to Text and Flags, so both must live until it returns. The guard
    // keeps its switch on until the function ends, and the operation name is set back to 255 so
    // that a later edit does not carry this one.
    int32_t Flags = isUnicodeText;
    TStateSwitchGuard Language(Doc, dsKeepTypingLanguage, true);
    Doc.NextOperationName = ThOperationName;
    Doc.PerformEdit(13, {&Text, &Flags});
    Doc.NextOperationName = 255;
    return Doc.Switch(dsEditCommitted);
}

std::vector<TThesaurusMeaning> LookUpThesaurus(const std::string& WordUtf8, uint32_t Language, std::string* FoundAs) {
    std::vector<TThesaurusMeaning> Meanings;
    TThesaurus* T = ThesaurusOf(Language);
    if (!T || WordUtf8.empty()) return Meanings;
    Meanings = T->Lookup(WordUtf8);
    if (!Meanings.empty()) {
        if (FoundAs) *FoundAs = WordUtf8;
        return Meanings;
    }
    // An inflected word is found through its other forms, shortest (the base form) first.
    const AnsiString Ansi = WideToCp1252(Utf8ToWide(WordUtf8));
    std::vector<TTaggedWord> Forms;
    GenerateWordForms(Ansi, Language, 0, Forms);
    // The stable sort keeps the generator's order among forms of equal length. FoundAs is written
    // only when a lookup succeeds, so callers must not rely on it when the result is empty.
    std::stable_sort(Forms.begin(), Forms.end(),
                     [](const TTaggedWord& A, const TTaggedWord& B) { return A.Word.size() < B.Word.size(); });
    for (const TTaggedWord& F : Forms) {
        const std::string Form = WideToUtf8(Cp1252ToWide(F.Word));
        if (Form == WordUtf8) continue;
        Meanings = T->Lookup(Form);
        if (!Meanings.empty()) {
            if (FoundAs) *FoundAs = Form;
            return Meanings;
        }
    }
    return Meanings;
}

std::string ThesaurusTermOf(const std::string& Synonym) {
    std::string T = Synonym;
    if (!T.empty() && T.back() == ')') {
        // Only the last note goes: "bank (river) (noun)" gives "bank (river)". A text that starts
        // with the bracket is kept whole, so the term never becomes empty here.
        const size_t Open = T.rfind(" (");
        if (Open != std::string::npos && Open > 0) T.erase(Open);
    }
    return T;
}

TThesaurusDialog& ThesaurusDialog() {
    // One function object for the whole program, empty until a dialog is assigned to it.
    static TThesaurusDialog Dialog;
    return Dialog;
}

bool ThesaurusCommandEnabled(TDoc* Doc) {
    if (!ThesaurusDialog()) return false;
    const uint32_t Language = Doc ? Doc->LanguageAt(Doc->Caret.Par, Doc->Caret.Offset) : 1033;
    return ThesaurusOf(Language) != nullptr;
}

void RunThesaurusCommand(TDoc& Doc) {
    if (!ThesaurusDialog()) return;
    const TThesaurusWord Word = ThesaurusWordAt(Doc);
    // Without a usable word the dialog still opens, with empty text and the language at the caret,
    // but whatever it returns is dropped.
    const uint32_t Language = Word.Usable ? Word.Language : Doc.LanguageAt(Doc.Caret.Par, Doc.Caret.Offset);
    std::string Replacement;
    if (!ThesaurusDialog()(WideToUtf8(Word.Text), Language, Word.Usable, Replacement) || !Word.Usable) return;
    ReplaceThesaurusWord(Doc, Word, Utf8ToWide(Replacement));
}

} // namespace qv
