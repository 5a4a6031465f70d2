// The Bullets and Numbering dialog's rules over the document model.
#include "panels/ListFormLogic.h"

#include "document/Doc.h"
#include "document/Formats.h"
#include "foundation/Constants.h"
#include "panels/ListGallery.h"
#include "panels/ListPreview.h"

#include <algorithm>

namespace qv {

namespace {

// The range test has to come before the cast: U+2022 would otherwise narrow to 0x22 and be looked
// up as a quotation mark.
bool LflNonWord(char16_t C) { return C <= 255 && WordSeparators.Contains(uint8_t(C)); }

// An unset indent reads as 0, so callers can add and subtract indents without the UnsetInt32
// marker entering the sum.
int32_t LflIndent(const TListLevel& L, int Field) {
    const int32_t V = GetParFormatField(L.ParFormat, Field);
    return V == UnsetInt32 ? 0 : V;
}

void LflSetIndents(TListLevel& L, int32_t First, int32_t Left) {
    SetParFormatField(L.ParFormat, paFirstIndent, std::clamp(First, -31680, 31680));
    SetParFormatField(L.ParFormat, paLeftIndent, std::clamp(Left, -31680, 31680));
}

} // namespace

// A placeholder is the level index itself stored as a character, so level 2 is char16_t(2). A
// single-level list has only level 0 to refer to.
char16_t OwnPlaceholder(const TAutoList& List, int32_t Level) {
    return List.SingleLevel ? char16_t(0) : char16_t(std::clamp(Level, 0, ListLevelCount - 1));
}

// Does nothing when the placeholder is already there or the text is full.
void InsertOwnPlaceholder(WideString& Text, char16_t Own) {
    if (Text.find(Own) != WideString::npos || Text.size() >= MaxLevelTextLength) return;
    if (!Text.empty()) {
        const char16_t Last = Text.back();
        // A closing separator stays behind the number: a lone ")" becomes placeholder then ")".
        // After a word character the number is appended instead, so "Chapter " gets it at the end.
        // Starting at 9 keeps lower codes, the level placeholders, from being taken for
        // punctuation.
        if (Last >= 9 && Last <= 255 && LflNonWord(Last) &&
            (Text.size() == 1 || LflNonWord(Text[Text.size() - 2]))) {
            Text.insert(Text.size() - 1, 1, Own);
            return;
        }
    }
    Text += Own;
}

// Keeps style and text in step: nsNone takes the level's own placeholder out, and another style
// puts it back if there is room.
void SetLevelNumberStyle(TListLevel& Level, int32_t Style, char16_t Own) {
    Level.NumberStyle = Style;
    if (Style == nsNone) {
        const size_t At = Level.LevelText.find(Own);
        if (At != WideString::npos) Level.LevelText.erase(At, 1);
    } else {
        InsertOwnPlaceholder(Level.LevelText, Own);
    }
}

// The reverse of SetLevelNumberStyle: deleting the own placeholder from the text turns the style
// to nsNone. The check runs on the shortened text, so a placeholder cut off by the length limit
// counts as deleted. True means the style changed, not merely the text.
bool LevelTextEdited(TListLevel& Level, const WideString& Text, char16_t Own) {
    Level.LevelText = Text.substr(0, MaxLevelTextLength);
    if (Level.LevelText.find(Own) == WideString::npos && Level.NumberStyle != nsNone) {
        Level.NumberStyle = nsNone;
        return true;
    }
    return false;
}

// Moves the placeholder if the text already has it. With items 0 "." 1, caret 3 and K 0, the erase
// leaves "." 1 and caret 2, and the insert gives "." 1 0 with caret 3. True reports only a style
// switched from nsNone to nsDecimal, so a plain insertion also returns false.
bool InsertLevelPlaceholder(TListLevel& Level, int32_t K, int32_t& Caret, char16_t Own) {
    WideString& T = Level.LevelText;
    const char16_t P = char16_t(std::clamp(K, 0, ListLevelCount - 1));
    Caret = std::clamp(Caret, 0, int32_t(T.size()));
    const size_t At = T.find(P);
    if (At != WideString::npos) {
        T.erase(At, 1);
        if (int32_t(At) < Caret) --Caret;
    }
    if (T.size() >= MaxLevelTextLength) return false;
    T.insert(size_t(Caret), 1, P);
    ++Caret;
    if (T.find(Own) != WideString::npos && Level.NumberStyle == nsNone) {
        Level.NumberStyle = nsDecimal;
        return true;
    }
    return false;
}

int32_t LevelTextIndent(const TListLevel& Level) { return LflIndent(Level, paLeftIndent); }

// The first-line indent is relative to the left indent: left 720 and first -360 put the number at
// 360.
int32_t LevelNumberPosition(const TListLevel& Level) {
    return LflIndent(Level, paLeftIndent) + LflIndent(Level, paFirstIndent);
}

// The number stays put while the text moves, so its position is read before the indents change.
// With the number at 360, a text indent of 1080 gives a first-line indent of -720.
void SetLevelTextIndent(TListLevel& Level, int32_t Twips) {
    const int32_t S = LevelNumberPosition(Level);
    LflSetIndents(Level, S - Twips, Twips);
}

void SetLevelNumberPosition(TListLevel& Level, int32_t Twips) {
    const int32_t Left = LevelTextIndent(Level);
    LflSetIndents(Level, Twips - Left, Left);
}

void LoadLevelTemplates(TLevelTemplates& Templates) {
    std::unique_ptr<TDoc> Doc = OpenBuiltInListGallery();
    const TAutoList* Bullets = nullptr;
    const TAutoList* Numbers = nullptr;
    if (Doc)
        for (const auto& L : Doc->Lists) {
            if (L->ListId == 65552) Bullets = L.get();
            if (L->ListId == 65551) Numbers = L.get();
        }
    // The plain levels built here stand in when the gallery does not open or lacks one of the two
    // lists. Their number sits 360 before the text: level index 1 has its text at 720 and its
    // number at 360.
    for (int32_t I = 0; I < ListLevelCount; ++I) {
        TListLevel B, N;
        B.ParFormat = N.ParFormat = ClearParFormat;
        CharFormatClear(B.CharFormat);
        CharFormatClear(N.CharFormat);
        B.NumberStyle = nsFirstBullet;
        B.LevelText = u"\u2022";
        N.NumberStyle = nsDecimal;
        N.LevelText = WideString{char16_t(I), u'.'};
        LflSetIndents(B, -360, 360 * (I + 1));
        LflSetIndents(N, -360, 360 * (I + 1));
        // The templates never carry pictures: they belong to no document.
        Templates.Bullet[size_t(I)] = Bullets ? Bullets->Levels[size_t(I)] : B;
        Templates.Number[size_t(I)] = Numbers ? Numbers->Levels[size_t(I)] : N;
        Templates.Bullet[size_t(I)].PictureBullet = nullptr;
        Templates.Number[size_t(I)].PictureBullet = nullptr;
    }
}

TApplyToChoices GetApplyToChoices(TDoc& Doc, TAutoList* List) {
    TApplyToChoices C;
    C.Items = {Doc.HasSelection() ? "selected paragraphs" : "current paragraph", "whole list"};
    if (!IsRealList(List)) return C;
    // Tested first, so a list used by a style is fixed on item 0 even when it is wholly selected.
    if (Doc.IsListUsedByStyle(List)) {
        C.Enabled = false;
        C.Selected = 0;
    } else if (Doc.ListWhollySelected(List, UnsetInt32)) {
        C.Enabled = false;
        C.Selected = 1;
    } else {
        C.Selected = Doc.HasSelection() ? 0 : 1;
    }
    return C;
}

void TListFormModel::Open(TDoc& Document, TAutoList* Given, int32_t GivenLevel) {
    Doc = &Document;
    LoadListGallery(false);
    Level = StartLevel = std::clamp(GivenLevel, 0, ListLevelCount - 1);
    // One working list per kind: the given list fills the slot of its own kind and gallery
    // defaults fill the others. Editing happens on these copies, not on Given.
    for (int32_t K = 0; K < 3; ++K) {
        Working[size_t(K)] = std::make_unique<TAutoList>();
        if (IsRealList(Given) && Given->Kind() == K) {
            Working[size_t(K)]->Assign(*Given);
        } else if (const TAutoList* Entry = ListGalleryDefaultEntry(K)) {
            Working[size_t(K)]->AssignCopyingPictures(*Entry, Document);
        }
    }
    // Keeps a nil or mixed value as it is; a real list is replaced by its working copy just below.
    Current = Given;
    KindChosen = IsRealList(Given);
    if (IsRealList(Given)) Current = Working[size_t(std::clamp(Given->Kind(), 0, 2))].get();
    if (Current && IsRealList(Current) && Current->SingleLevel) Level = 0;
    LoadLevelTemplates(Templates);
    // Must follow LoadLevelTemplates, which overwrites every template. Each level of the given
    // list then becomes the template for its own type, so switching the type away and back returns
    // to it.
    if (IsRealList(Given) && !Given->SingleLevel)
        for (int32_t I = 0; I < ListLevelCount; ++I) {
            const TListLevel& L = Given->Levels[size_t(I)];
            (IsBulletStyle(L.NumberStyle) ? Templates.Bullet : Templates.Number)[size_t(I)] = L;
        }
}

// Only Current moves, so edits made to the working lists of the other kinds survive the switch.
void TListFormModel::ChooseKind(int32_t Kind) {
    Current = Working[size_t(std::clamp(Kind, 0, 2))].get();
    KindChosen = true;
    NoListLoaded = false;
    if (Current->SingleLevel) Level = 0;
}

// Null for a nil or mixed list, so callers must check before editing.
TListLevel* TListFormModel::CurrentLevel() {
    if (!IsRealList(Current)) return nullptr;
    return &Current->Levels[size_t(Current->SingleLevel ? 0 : std::clamp(Level, 0, ListLevelCount - 1))];
}

int32_t TListFormModel::CurrentKind() const { return IsRealList(Current) ? Current->Kind() : -1; }

void TListFormModel::SetLevelType(bool Bullet) {
    TListLevel* L = CurrentLevel();
    if (!L || IsBulletStyle(L->NumberStyle) == Bullet) return;
    const size_t I = size_t(std::clamp(Level, 0, ListLevelCount - 1));
    if (Bullet) {
        // The outgoing level is saved before it is overwritten, so switching back restores its
        // edits.
        Templates.Number[I] = *L;
        *L = Templates.Bullet[I];
    } else {
        Templates.Bullet[I] = *L;
        *L = Templates.Number[I];
    }
}

// A null entry means "no list" and leaves the working lists and templates untouched. Otherwise the
// working list of the entry's kind is overwritten, along with any edits in it.
void TListFormModel::LoadEntry(const TAutoList* Entry) {
    if (!Entry) {
        Current = nullptr;
        AssociatedList = nullptr;
        NoListLoaded = true;
        KindChosen = true;
        return;
    }
    const int32_t K = std::clamp(Entry->Kind(), 0, 2);
    // Doc is set by Open, which therefore has to run first.
    Working[size_t(K)]->AssignCopyingPictures(*Entry, *Doc);
    Current = Working[size_t(K)].get();
    KindChosen = true;
    NoListLoaded = false;
    if (Current->SingleLevel) Level = 0;
    else
        for (int32_t I = 0; I < ListLevelCount; ++I) {
            const TListLevel& L = Entry->Levels[size_t(I)];
            auto& Set = IsBulletStyle(L.NumberStyle) ? Templates.Bullet : Templates.Number;
            Set[size_t(I)] = L;
            // The template is copied straight from the entry, not from the working list with its
            // copied pictures, so the entry's picture reference is dropped.
            Set[size_t(I)].PictureBullet = nullptr;
        }
}

} // namespace qv
