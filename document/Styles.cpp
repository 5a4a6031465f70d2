/*
 * Resolves, edits and merges the styles of a sheet, which refer to one another by their position
 * in the list. Deleting and importing therefore have to renumber the base and next-style links and
 * the index stored in each style's paragraph format. Effective formatting is found by collecting a
 * style's bases and laying them over one another from the root down. An import works on a private
 * copy of the list and writes it back only if the user did not cancel, then has the built-in
 * styles recognised by name. The one shared style manager builds the standard sheet when it is
 * created, and that sheet is the source from which a list gets its "Normal".
 */
#include "document/Styles.h"

#include "document/Doc.h"
#include "document/FormatDescriptions.h"
#include "document/Lists.h"
#include "document/Services.h"
#include "foundation/MsgBox.h"
#include "foundation/Locale.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv {

// The position in this table is the built-in id, and the three name tables must keep the same
// order. Other code relies on fixed positions: 1 to 9 are the headings, and
// TStyle::HasLowerCaseName singles out 28 ("Normal Indent") and 45 ("Macro Text"). In the French
// table a literal is split after a hex escape when the next letter is itself a hex digit, which
// would otherwise be read as part of the escape.
const char* const BuiltInStyleNames[BuiltInStyleCount] = {
    "Normal", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5", "Heading 6", "Heading 7",
    "Heading 8", "Heading 9", "Index 1", "Index 2", "Index 3", "Index 4", "Index 5", "Index 6", "Index 7",
    "Index 8", "Index 9", "TOC 1", "TOC 2", "TOC 3", "TOC 4", "TOC 5", "TOC 6", "TOC 7", "TOC 8", "TOC 9",
    "Normal Indent", "Footnote Text", "Annotation Text", "Header", "Footer", "Index Heading", "Caption",
    "Table of Figures", "Envelope Address", "Envelope Return", "Footnote Reference", "Annotation Reference",
    "Line Number", "Page Number", "Endnote Reference", "Endnote Text", "Table of Authorities", "Macro Text",
    "TOA Heading", "List", "List 2", "List 3", "List 4", "List 5", "List Bullet", "List Bullet 2",
    "List Bullet 3", "List Bullet 4", "List Bullet 5", "List Number", "List Number 2", "List Number 3",
    "List Number 4", "List Number 5", "Title", "Closing", "Signature", "Default Paragraph Font", "Body Text",
    "Body Text Indent", "List Continue", "List Continue 2", "List Continue 3", "List Continue 4",
    "List Continue 5", "Message Header", "Subtitle", "Salutation", "Date", "Body Text First Indent",
    "Body Text First Indent 2", "Note Heading", "Body Text 2", "Body Text 3", "Body Text Indent 2",
    "Body Text Indent 3", "Block Text", "Hyperlink", "Followed Hyperlink", "Strong", "Emphasis",
    "Document Map", "Plain Text", "TOC Title"};

// The names shown to the user are the standard names.
const char* const BuiltInStyleDisplayNames[BuiltInStyleCount] = {
    "Normal", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5", "Heading 6", "Heading 7",
    "Heading 8", "Heading 9", "Index 1", "Index 2", "Index 3", "Index 4", "Index 5", "Index 6", "Index 7",
    "Index 8", "Index 9", "TOC 1", "TOC 2", "TOC 3", "TOC 4", "TOC 5", "TOC 6", "TOC 7", "TOC 8", "TOC 9",
    "Normal Indent", "Footnote Text", "Annotation Text", "Header", "Footer", "Index Heading", "Caption",
    "Table of Figures", "Envelope Address", "Envelope Return", "Footnote Reference", "Annotation Reference",
    "Line Number", "Page Number", "Endnote Reference", "Endnote Text", "Table of Authorities", "Macro Text",
    "TOA Heading", "List", "List 2", "List 3", "List 4", "List 5", "List Bullet", "List Bullet 2",
    "List Bullet 3", "List Bullet 4", "List Bullet 5", "List Number", "List Number 2", "List Number 3",
    "List Number 4", "List Number 5", "Title", "Closing", "Signature", "Default Paragraph Font", "Body Text",
    "Body Text Indent", "List Continue", "List Continue 2", "List Continue 3", "List Continue 4",
    "List Continue 5", "Message Header", "Subtitle", "Salutation", "Date", "Body Text First Indent",
    "Body Text First Indent 2", "Note Heading", "Body Text 2", "Body Text 3", "Body Text Indent 2",
    "Body Text Indent 3", "Block Text", "Hyperlink", "Followed Hyperlink", "Strong", "Emphasis",
    "Document Map", "Plain Text", "TOC Title"};

// Windows-1252 bytes.
const char* const BuiltInStyleFrenchNames[BuiltInStyleCount] = {
    "Normal", "Titre 1", "Titre 2", "Titre 3", "Titre 4", "Titre 5", "Titre 6", "Titre 7", "Titre 8",
    "Titre 9", "Index 1", "Index 2", "Index 3", "Index 4", "Index 5", "Index 6", "Index 7", "Index 8",
    "Index 9", "TM 1", "TM 2", "TM 3", "TM 4", "TM 5", "TM 6", "TM 7", "TM 8", "TM 9", "Retrait normal",
    "Note de bas de page", "Annotation", "En-t\xEAte", "Pied de page", "Titre d'index", "L\xE9gende",
    "Table des illustrations", "Adresse destinataire", "Adresse exp\xE9" "diteur",
    "Appel de note de bas de page", "Appel d'annotation", "Num\xE9ro de ligne", "Num\xE9ro de page",
    "Appel de note de fin", "Note de fin", "Table de r\xE9" "f\xE9rences juridiques", "Texte de macro",
    "Titre de table de r\xE9" "f\xE9rences", "Liste", "Liste 2", "Liste 3", "Liste 4", "Liste 5",
    "Liste \xE0 puces", "Liste \xE0 puces 2", "Liste \xE0 puces 3", "Liste \xE0 puces 4", "Liste \xE0 puces 5",
    "Liste \xE0 num\xE9ros", "Liste \xE0 num\xE9ros 2", "Liste \xE0 num\xE9ros 3", "Liste \xE0 num\xE9ros 4",
    "Liste \xE0 num\xE9ros 5", "Titre", "Salutations", "Signature", "Police par d\xE9" "faut", "Corps de texte",
    "Retrait corps de texte", "Liste continue", "Liste continue 2", "Liste continue 3", "Liste continue 4",
    "Liste continue 5", "En-t\xEAte de message", "Sous-titre", "Salutation", "Date",
    "Retrait corps et 1re ligne", "Retrait corps et 1re ligne 2", "Titre de note", "Corps de texte 2",
    "Corps de texte 3", "Retrait corps de texte 2", "Retrait corps de texte 3", "Normal centr\xE9",
    "Lien hypertexte", "Lien hypertexte suivi", "Gras", "Italique", "Plan de document", "Texte brut",
    "Titre TM"};

namespace {

// Built-in names are matched letter by letter, ignoring the case of ASCII letters
// only, so that the matching does not depend on the user's locale.
bool SameLettersIgnoringCase(const AnsiString& A, const char* B) {
    size_t I = 0;
    for (; I < A.size() && B[I]; ++I) {
        // The bytes are compared as unsigned, and only A to Z are shifted by 32, so 'H' (72)
        // becomes 'h' (104). Bytes above 127 must be identical to match.
        unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
        if (X >= 'A' && X <= 'Z') X = static_cast<unsigned char>(X + 32);
        if (Y >= 'A' && Y <= 'Z') Y = static_cast<unsigned char>(Y + 32);
        if (X != Y) return false;
    }
    // Both texts must end together; otherwise "List" would match "List 2".
    return I == A.size() && !B[I];
}

// Unset is a marker value, not a number, so it has to become 0 before it takes part in indent
// sums.
int32_t StyleFieldOrZero(const TParFormat& F, int N) {
    const int32_t V = GetParFormatField(F, N);
    return V == UnsetInt32 ? 0 : V;
}

} // namespace

// The first-line indent counts from the left indent; a left indent alone stands
// for the leftmost line, wherever the first line is.
void ParFormatOverlayIndents(TParFormat& Current, const TParFormat& Overlay) {
    const bool OverFirst = !IsParFormatFieldUnset(Overlay, paFirstIndent);
    const bool OverLeft = !IsParFormatFieldUnset(Overlay, paLeftIndent);
    const bool CurFirst = !IsParFormatFieldUnset(Current, paFirstIndent);
    const bool CurLeft = !IsParFormatFieldUnset(Current, paLeftIndent);
    // A complete pair in Overlay replaces the old pair as it stands. With no indent in Current
    // there is nothing to combine with, so whatever Overlay has is taken over unchanged.
    if ((OverFirst && OverLeft) || (!CurFirst && !CurLeft)) {
        CopyParFormatField(Current, paFirstIndent, Overlay);
        CopyParFormatField(Current, paLeftIndent, Overlay);
    } else if (OverLeft) {
        // Overlay's left indent gives the leftmost line. If Current has a hanging first line of
        // -240 and Overlay a left indent of 1000, the stored left indent becomes 1240, so that the
        // first line starts at 1000. A positive first indent adds nothing.
        const int32_t First = StyleFieldOrZero(Current, paFirstIndent);
        SetParFormatField(Current, paLeftIndent, GetParFormatField(Overlay, paLeftIndent) - std::min(First, 0));
    } else if (OverFirst) {
        // The leftmost line stays where it was while the first indent changes. With left 480 and
        // first -240 it is at 240; a new first indent of -100 gives left 340, and a new one of 200
        // gives left 240. Leftmost must be worked out before the first indent is overwritten.
        const int32_t Leftmost = StyleFieldOrZero(Current, paLeftIndent) + std::min(StyleFieldOrZero(Current, paFirstIndent), 0);
        const int32_t NewFirst = GetParFormatField(Overlay, paFirstIndent);
        SetParFormatField(Current, paFirstIndent, NewFirst);
        SetParFormatField(Current, paLeftIndent, Leftmost - std::min(NewFirst, 0));
    }
    // The remaining attributes are taken one by one: a set one replaces Current's value and an
    // unset one leaves it alone.
    for (int N = paLineSpacing; N < ParAttrCount; ++N)
        if (!IsParFormatFieldUnset(Overlay, N)) CopyParFormatField(Current, N, Overlay);
}

// ---------------------------------------------------------------------------
// TStyle

TStyle::TStyle(TStyleList* List) : Owner(List) {
    // Everything starts unset so that the style inherits it, except the list, which is an explicit
    // 0. List() treats 0 and unset alike, but the stored values differ.
    CharFormatClear(CharFormat);
    ParFormat = ClearParFormat;
    SetParFormatField(ParFormat, paList, 0);
    ReadParFormat = ClearParFormat;
}

TStyle::TStyle(TStyleList* List, const TStyle& Source) : TStyle(List) { Assign(Source); }

// Owner, SourceNumber and the working fields of the readers and the editor are not copied.
// BasedOn, NextStyle and the paStyle inside ParFormat arrive as numbers of the source list, so a
// caller that puts the copy at another position or in another list must correct them.
void TStyle::Assign(const TStyle& Source) {
    if (&Source == this) return;
    BuiltInId = Source.BuiltInId;
    BasedOn = Source.BasedOn;
    NextStyle = Source.NextStyle;
    Name = Source.Name;
    DisplayName = Source.DisplayName;
    HotKey = Source.HotKey;
    CharFormat = Source.CharFormat;
    ParFormat = Source.ParFormat;
}

TAutoList* TStyle::List() const {
    const int32_t Ref = GetParFormatField(ParFormat, paList);
    return Ref == UnsetInt32 || Ref == 0 ? nullptr : ListOfRef(Ref);
}

// Searches by address rather than reading paStyle, so the answer does not depend on that field
// being up to date. It is -1 for a style that has an owner but has not been put in its list.
int32_t TStyle::Index() const {
    if (!Owner) return -1;
    for (int32_t I = 0; I < Owner->Count(); ++I)
        if (Owner->Items[size_t(I)].get() == this) return I;
    return -1;
}

void TStyle::GetEffectiveFormats(TCharFormat* Chars, TParFormat* Pars, int32_t Flags) const {
    // The chain, root first. Files can make a chain loop back on itself: it stops
    // at the first style met twice.
    std::vector<const TStyle*> Chain{this};
    if (Owner) {
        std::vector<int32_t> Bases;
        // For a style that is not in the list Index() is -1, the base chain comes back empty and
        // only the style's own formats count.
        Owner->GetBaseChain(Index(), Bases);
        for (int32_t B : Bases) Chain.push_back(Owner->At(B));
    }
    // Bases were collected nearest first. They are laid down from the root so that a nearer style
    // overrides a farther one and the style itself comes last.
    std::reverse(Chain.begin(), Chain.end());

    TCharFormat C;
    TParFormat P;
    if (Flags & effStartUnset) {
        CharFormatClear(C);
        P = ClearParFormat;
    } else {
        // The starting point is the document defaults with widow control off and the table level
        // and collapsed attributes unset, so those two appear in the result only if a style in the
        // chain supplies them.
        C = DefaultCharFormat;
        P = DefaultParFormat;
        SetParFormatField(P, paWidowControl, 0);
        UnsetParFormatField(P, paTableLevel);
        UnsetParFormatField(P, paCollapsed);
    }
    for (const TStyle* S : Chain) {
        CharFormatOverwriteSet(C, S->CharFormat);
        ParFormatOverlayIndents(P, S->ParFormat);
    }
    // Outline level and list are not inherited: the style's own values replace what the chain
    // gave, even when they are unset. A style based on a heading thus does not become a heading
    // itself.
    CopyParFormatField(P, paOutlineLevel, ParFormat);
    CopyParFormatField(P, paList, ParFormat);
    if (!(Flags & effKeepLanguage)) C[csLanguage] = UnsetInt32;
    TAutoList* L = List();
    if ((Flags & effListLevelIndents) && L) {
        // An unset list level counts as level 0. The indents of that level then replace both the
        // chain's and the style's own, as a pair, because a first indent only has meaning together
        // with its left indent.
        const int32_t Level = L->EffectiveLevel(StyleFieldOrZero(ParFormat, paListLevel));
        const TParFormat& LevelFormat = L->Levels[size_t(Level)].ParFormat;
        CopyParFormatField(P, paFirstIndent, LevelFormat);
        CopyParFormatField(P, paLeftIndent, LevelFormat);
    }
    if (Flags & effStartUnset) {
        if (!L) UnsetParFormatField(P, paListLevel);
    } else {
        // Headings use outline levels 0 to 8, so 9 marks a style that has none. Starting from the
        // defaults, the caller gets definite values for outline level and list instead of unset
        // ones.
        if (IsParFormatFieldUnset(P, paOutlineLevel)) SetParFormatField(P, paOutlineLevel, 9);
        if (!L) {
            SetParFormatField(P, paList, 0);
            SetParFormatField(P, paListLevel, 0);
        }
    }
    if (Chars) *Chars = C;
    if (Pars) *Pars = P;
}

void TStyle::DescriptionText(bool WithBaseName, AnsiString& Out) const {
    const TStyle* Base = Owner ? Owner->At(BasedOn) : nullptr;
    // A style that names itself as its base is described as one without a base.
    if (Base == this) Base = nullptr;
    AnsiString Own;
    const int32_t Flags = dfNoBreakSpaces | (WithBaseName && !Base ? dfDefaultFontAndSize : 0);
    DescribeFormatting(CharFormat, ParFormat, "; ", Own, Flags);
    Out.clear();
    if (WithBaseName && Base) {
        // With base "Normal" the text is "Normal" alone if the style sets nothing of its own,
        // otherwise "Normal + " and the style's own formatting.
        Out = Base->DisplayName;
        if (!Own.empty()) Out += " + " + Own;
    } else {
        Out = Own;
    }
    if (HotKey != 0) {
        if (!Out.empty()) Out += "\r\n";
        Out += "Hot key: " + HotKeyText(HotKey);
    }
}

// ---------------------------------------------------------------------------
// TStyleList

TStyle* TStyleList::At(int32_t Index) const {
    return Index >= 0 && Index < Count() ? Items[size_t(Index)].get() : nullptr;
}

// Takes ownership. Count() is read before the style is appended, so it is the new style's index.
// The returned pointer stays good when the list grows, because the vector moves only the owning
// pointers and not the styles.
TStyle* TStyleList::AddStyle(std::unique_ptr<TStyle> Style) {
    SetParFormatField(Style->ParFormat, paStyle, Count());
    Style->Owner = this;
    Items.push_back(std::move(Style));
    return Items.back().get();
}

TStyle* TStyleList::Add(const AnsiString& Name) {
    auto Style = std::make_unique<TStyle>(this);
    Style->Name = Name;
    Style->DisplayName = Name;
    return AddStyle(std::move(Style));
}

// Every style keeps its position, so the copied BasedOn, NextStyle and paStyle numbers mean the
// same here as in Other. Pointers to the styles held before are invalid afterwards.
void TStyleList::AssignStyles(const TStyleList& Other) {
    if (&Other == this) return;
    Items.clear();
    for (const auto& S : Other.Items) {
        auto Copy = std::make_unique<TStyle>(this, *S);
        Items.push_back(std::move(Copy));
    }
}

// Styles based on the deleted one move to its base, and all links past the gap drop by one. If
// style 2 of 0 to 4 is based on 3 and goes, a style based on 2 is first pointed at 3 and then
// renumbered to 2, where the old 3 now sits. The first loop therefore has to run before the
// second.
void TStyleList::DeleteStyle(int32_t Index) {
    TStyle* Deleted = At(Index);
    if (!Deleted) return;
    const int32_t Base = Deleted->BasedOn == Index ? -1 : Deleted->BasedOn;
    for (auto& S : Items)
        if (S.get() != Deleted && S->BasedOn == Index) S->BasedOn = Base;
    for (auto& S : Items) {
        if (S.get() == Deleted) continue;
        if (S->BasedOn > Index) --S->BasedOn;
        // A style that was followed by the deleted one is now followed by style 0, or by none if
        // style 0 itself was deleted.
        if (S->NextStyle == Index) S->NextStyle = Index == 0 ? -1 : 0;
        else if (S->NextStyle > Index) --S->NextStyle;
    }
    Items.erase(Items.begin() + Index);
    for (int32_t I = 0; I < Count(); ++I) SetParFormatField(Items[size_t(I)]->ParFormat, paStyle, I);
}

int32_t TStyleList::IndexOfName(const AnsiString& Name) const {
    const WideString Wanted = AnsiToWide(Name);
    for (int32_t I = Count() - 1; I >= 0; --I)
        if (CompareTextInUserLocale(AnsiToWide(Items[size_t(I)]->Name), Wanted, true) == 0) return I;
    return -1;
}

int32_t TStyleList::IndexOfDisplayName(const AnsiString& Name) const {
    const WideString Wanted = AnsiToWide(Name);
    for (int32_t I = Count() - 1; I >= 0; --I)
        if (CompareTextInUserLocale(AnsiToWide(Items[size_t(I)]->DisplayName), Wanted, true) == 0) return I;
    return -1;
}

// Styles that are not built in carry the id -1, so asking for -1 finds the last of those.
int32_t TStyleList::IndexOfBuiltIn(int32_t Id) const {
    for (int32_t I = Count() - 1; I >= 0; --I)
        if (Items[size_t(I)]->BuiltInId == Id) return I;
    return -1;
}

// A code of 0 matches styles without a hot key; HotKeyInUse rules it out before calling this.
int32_t TStyleList::IndexOfHotKey(uint32_t Code) const {
    for (int32_t I = Count() - 1; I >= 0; --I)
        if (Items[size_t(I)]->HotKey == Code) return I;
    return -1;
}

// The stored level is compared as it is, so a style whose list level is unset does not match level
// 0. A null List matches styles that have no list.
int32_t TStyleList::IndexOfListStyle(const TAutoList* List, int32_t Level) const {
    for (int32_t I = 0; I < Count(); ++I) {
        const TStyle& S = *Items[size_t(I)];
        if (S.List() == List && GetParFormatField(S.ParFormat, paListLevel) == Level) return I;
    }
    return -1;
}

void TStyleList::GetBaseChain(int32_t Index, std::vector<int32_t>& Out) const {
    std::vector<bool> Seen(size_t(std::max(Count(), 0)), false);
    // The starting style counts as seen, so a loop ends before it is listed as its own base. If 1
    // is based on 2 and 2 on 1, starting from 1 gives just 2.
    if (Index >= 0 && Index < Count()) Seen[size_t(Index)] = true;
    const TStyle* S = At(Index);
    while (S) {
        const int32_t B = S->BasedOn;
        if (B < 0 || B >= Count() || Seen[size_t(B)]) break;
        Seen[size_t(B)] = true;
        Out.push_back(B);
        S = At(B);
    }
}

// Walks depth first. If 1 and 2 are based on 0 and 3 on 1, a recursive call for 0 appends 1, 3, 2,
// and a plain one 1, 2. Seen keeps a style from being listed twice when the links form a loop. An
// Index of -1 collects the styles that have no base.
void TStyleList::GetDerivedStyles(int32_t Index, std::vector<int32_t>& Out, bool Recursive) const {
    std::vector<bool> Seen(size_t(std::max(Count(), 0)), false);
    if (Index >= 0 && Index < Count()) Seen[size_t(Index)] = true;
    // An explicit stack keeps deep chains from files off the call stack.
    std::vector<std::pair<int32_t, int32_t>> Stack{{Index, 0}};
    while (!Stack.empty()) {
        auto& [Parent, Next] = Stack.back();
        int32_t Found = -1;
        for (int32_t I = Next; I < Count(); ++I)
            if (Items[size_t(I)]->BasedOn == Parent && !Seen[size_t(I)]) {
                Found = I;
                break;
            }
        if (Found < 0) {
            Stack.pop_back();
            continue;
        }
        // Next refers into the top entry of Stack, so it must be written before push_back, which
        // may move the entries. It makes the search for this parent resume after the child just
        // found.
        Next = Found + 1;
        Seen[size_t(Found)] = true;
        Out.push_back(Found);
        if (Recursive) Stack.push_back({Found, 0});
    }
}

void TStyleList::FillDisplayNames(std::vector<std::pair<AnsiString, int32_t>>& Out) const {
    Out.clear();
    for (int32_t I = 0; I < Count(); ++I) Out.emplace_back(Items[size_t(I)]->DisplayName, I);
}

namespace {

// Carries styles from the source list into a working copy of the destination, together with the
// styles they refer to. Map() is the centre: it returns the destination index for a source index
// and, when it adds or replaces a style, calls itself through MapReferencesOf for the base and
// next style. Once Cancelled is set the copy is half done and must be thrown away.
class TStyleImport {
public:
    TStyleImport(TStyleList& Copy, TImportStylesInfo& Info, bool Ask) : FCopy(Copy), FInfo(Info), FAsk(Ask) {
        FPending = Info.Requested;
    }
    bool Cancelled = false;

    void Run() {
        while (!FPending.empty() && !Cancelled) Map(FPending.front());
    }

private:
    TStyleList& FCopy;
    TImportStylesInfo& FInfo;
    bool FAsk;
    bool FNeverReplace = false;
    std::vector<int32_t> FPending;
    // Also what ends the recursion: an index is entered before its references are followed.
    std::map<int32_t, int32_t> FMapped;   // source index -> destination index
    // Destination styles already added or decided on, so that two source styles of the same name
    // cannot replace or ask about the same one twice.
    std::set<int32_t> FVisited;           // destination indices

    bool WasRequested(int32_t Source) const {
        return std::find(FInfo.Requested.begin(), FInfo.Requested.end(), Source) != FInfo.Requested.end();
    }

    // Yes, No, No to All, Yes to All, Cancel.
    int AskReplace(const TStyle& Source) {
        MessageDlgInfo.LastButton = mbCancel;
        return ShowMessageBox("Replace style \"" + WideToUtf8(AnsiToWide(Source.DisplayName)) +
                                  "\" in destination style list with corresponding style from source style list?",
                              mkConfirmation,
                              uint16_t(ButtonBit(mbYes) | ButtonBit(mbNo) | ButtonBit(mbNoToAll) |
                                       ButtonBit(mbYesToAll) | ButtonBit(mbCancel)));
    }

    // A reference that points outside the source list becomes -1, meaning none.
    int32_t MapReference(int32_t SourceIndex) {
        if (SourceIndex < 0 || !FInfo.Source->At(SourceIndex)) return -1;
        return Map(SourceIndex);
    }

    void MapReferencesOf(int32_t SourceIndex, int32_t Destination) {
        const TStyle& Source = *FInfo.Source->At(SourceIndex);
        const int32_t BasedOn = Source.BasedOn, Next = Source.NextStyle;
        // The base comes first, and mapping it can raise a question. If the user cancels there,
        // the next style is not followed, so no further question appears.
        const int32_t MappedBase = BasedOn == -1 ? -1 : MapReference(BasedOn);
        FCopy.At(Destination)->BasedOn = MappedBase;
        if (!Cancelled) FCopy.At(Destination)->NextStyle = Next == -1 ? -1 : MapReference(Next);
    }

public:
    int32_t Map(int32_t SourceIndex) {
        // Taken off the pending list before anything can return, which guarantees that Run()
        // advances even for an index the source does not have.
        FPending.erase(std::remove(FPending.begin(), FPending.end(), SourceIndex), FPending.end());
        if (auto It = FMapped.find(SourceIndex); It != FMapped.end()) return It->second;
        const TStyle* Source = FInfo.Source->At(SourceIndex);
        if (!Source) return -1;
        // Matching is by name in the user's locale, ignoring case, so a source "normal" finds the
        // destination's "Normal".
        const int32_t Found = FCopy.IndexOfName(Source->Name);
        if (Found < 0) {
            TStyle* Added = FCopy.AddStyle(std::make_unique<TStyle>(&FCopy, *Source));
            (void)Added;
            const int32_t Index = FCopy.Count() - 1;
            FInfo.Added.push_back(Index);
            FVisited.insert(Index);
            // Must be recorded before the references are mapped: a style is often its own next
            // style, and that lookup has to find this index instead of adding the style again.
            FMapped[SourceIndex] = Index;
            MapReferencesOf(SourceIndex, Index);
            return Index;
        }
        FMapped[SourceIndex] = Found;
        // An existing style is replaced only in mode 1, and with RequestedOnly only if it was
        // asked for by index. A style that is kept also keeps its own links, so nothing is brought
        // in on its behalf.
        if (!FVisited.count(Found) && FInfo.Mode == 1 && !FNeverReplace &&
            (WasRequested(SourceIndex) || !FInfo.RequestedOnly)) {
            // Marked before asking, so that a "No" is remembered as well.
            FVisited.insert(Found);
            bool Replace = true;
            if (FAsk) {
                switch (AskReplace(*Source)) {
                case mrYes: break;
                case mrNo: Replace = false; break;
                case mrYesToAll: FAsk = false; break;
                // No to All ends replacement only; missing styles are still added.
                case mrNoToAll:
                    FNeverReplace = true;
                    Replace = false;
                    break;
                // Any answer but the four above counts as Cancel.
                default:
                    Cancelled = true;
                    return Found;
                }
            }
            if (Replace) {
                TStyle& Target = *FCopy.At(Found);
                Target.Assign(*Source);
                // Assign brought the source's index along; the links it brought are translated by
                // MapReferencesOf below.
                SetParFormatField(Target.ParFormat, paStyle, Found);
                FInfo.Replaced.push_back(Found);
                MapReferencesOf(SourceIndex, Found);
            }
        }
        return Found;
    }
};

} // namespace

bool TStyleList::ImportStyles(TImportStylesInfo& Info, bool Ask) {
    // All changes go to this copy first, which is why cancelling midway leaves the real list
    // untouched.
    TStyleList Copy(Doc);
    Copy.AssignStyles(*this);
    Info.Added.clear();
    Info.Replaced.clear();
    TStyleImport Import(Copy, Info, Ask);
    Import.Run();
    if (Import.Cancelled) {
        Info.Added.clear();
        Info.Replaced.clear();
        return false;
    }
    for (int32_t I = 0; I < Copy.Count(); ++I) {
        if (I < Count()) {
            Items[size_t(I)]->Assign(*Copy.Items[size_t(I)]);
            SetParFormatField(Items[size_t(I)]->ParFormat, paStyle, I);
        } else {
            AddStyle(std::make_unique<TStyle>(this, *Copy.Items[size_t(I)]));
        }
    }
    StyleManager().MatchBuiltInStyles(*this);
    return true;
}

// ---------------------------------------------------------------------------
// TStyleManager

TStyleManager::TStyleManager() {
    auto Make = [this](const char* Name, int32_t BasedOn, int32_t Next) {
        TStyle* S = Standard.Add(Name);
        S->BasedOn = BasedOn;
        // The style has already been appended, so the last index is its own. The -2 must agree
        // with Itself below.
        S->NextStyle = Next == -2 ? Standard.Count() - 1 : Next;
        return S;
    };
    constexpr int32_t Itself = -2;
    // "Normal" has to be created first: the 0 passed as base or next style below, and the request
    // in AddStandardStyles, mean this index.
    TStyle* Normal = Make("Normal", -1, 0);
    Normal->CharFormat[csFont] = DefaultCharFormat[csFont];
    Normal->CharFormat[csSize] = 20;
    for (int32_t N = 1; N <= 9; ++N) {
        TStyle* H = Make(("Heading " + std::to_string(N)).c_str(), 0, 0);
        // Levels count from 0, so "Heading 3" gets outline level 2 and list level 2.
        SetParFormatField(H->ParFormat, paOutlineLevel, N - 1);
        SetParFormatField(H->ParFormat, paListLevel, N - 1);
    }
    Make("Header", 0, Itself);
    Make("Footer", 0, Itself);
    TStyle* TocTitle = Make("TOC Title", -1, -1);
    TocTitle->CharFormat[csSize] = 24;
    TocTitle->CharFormat[csBold] = 1;
    SetParFormatField(TocTitle->ParFormat, paAlignment, 1);
    SetParFormatField(TocTitle->ParFormat, paKeepWithNext, 1);
    SetParFormatField(TocTitle->ParFormat, paSpaceBefore, 120);
    for (int32_t N = 1; N <= 9; ++N) {
        TStyle* T = Make(("TOC " + std::to_string(N)).c_str(), -1, -1);
        SetParFormatField(T->ParFormat, paLeftIndent, 240 * (N - 1));
    }
    for (int32_t N = 1; N <= 9; ++N) {
        TStyle* I = Make(("Index " + std::to_string(N)).c_str(), 0, Itself);
        // A hanging indent: "Index 1" has its text at 480 and its first line at 240, and "Index 3"
        // has 960 and 720.
        SetParFormatField(I->ParFormat, paLeftIndent, 480 + 240 * (N - 1));
        SetParFormatField(I->ParFormat, paFirstIndent, -240);
        SetParFormatField(I->ParFormat, paWidowControl, 1);
    }
    TStyle* IndexHeading = Make("Index Heading", 0, Itself);
    IndexHeading->CharFormat[csBold] = 1;
    SetParFormatField(IndexHeading->ParFormat, paAlignment, 1);
    SetParFormatField(IndexHeading->ParFormat, paKeepWithNext, 1);
    SetParFormatField(IndexHeading->ParFormat, paSpaceBefore, 144);
    SetParFormatField(IndexHeading->ParFormat, paSpaceAfter, 72);
    Make("Footnote Text", 0, Itself)->CharFormat[csSize] = 20;
    Make("Endnote Text", 0, Itself)->CharFormat[csSize] = 20;
    // Called directly and not through StyleManager(), whose static object is still being built at
    // this point.
    MatchBuiltInStyles(Standard);
}

void TStyleManager::MatchBuiltInStyles(TStyleList& List) const {
    if (Suspended) return;
    for (auto& S : List.Items) {
        int32_t Id = -1;
        // Display names are tried before the standard names, and the first hit in a table wins.
        for (int32_t I = 0; I < BuiltInStyleCount && Id < 0; ++I)
            if (SameLettersIgnoringCase(S->Name, BuiltInStyleDisplayNames[I])) Id = I;
        for (int32_t I = 0; I < BuiltInStyleCount && Id < 0; ++I)
            if (SameLettersIgnoringCase(S->Name, BuiltInStyleNames[I])) Id = I;
        S->BuiltInId = Id;
        if (Id >= 0) {
            // Name takes the standard spelling, so "heading 1" becomes "Heading 1", with id 1 and
            // outline level 0. A style that is not built in has its display name reset to its
            // name.
            S->Name = BuiltInStyleNames[Id];
            S->DisplayName = BuiltInStyleDisplayNames[Id];
            if (Id >= 1 && Id <= 9) SetParFormatField(S->ParFormat, paOutlineLevel, Id - 1);
        } else {
            S->DisplayName = S->Name;
        }
    }
}

// The standard "Normal" has no base and is its own next style, so at most one style is added. Even
// when "Normal" is already there, the import still runs the built-in matching over List.
void TStyleManager::AddStandardStyles(TStyleList& List) const {
    TImportStylesInfo Info(&Standard);
    Info.Mode = 0;
    Info.Requested = {0};
    List.ImportStyles(Info, false);
}

// The default font is copied into "Normal" once, on the first call; a later change to
// DefaultCharFormat does not reach the standard sheet.
TStyleManager& StyleManager() {
    static TStyleManager Manager;
    return Manager;
}

} // namespace qv
