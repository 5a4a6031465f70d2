/*
 * Edits a copy of a document's style list and keeps a record of what changed, so that the whole
 * can be applied as one edit. NewStyleListChange makes the copy, and the functions for adding,
 * checking, rebasing and deleting work on it. A style carries two numbers: EditorIndex[0] is its
 * place in the document's list, or -1 if it is new there, and EditorIndex[1] its place in the
 * copy, which RenumberStyles must renew after a change. List formats live in the document and not
 * in the copy, so TListSnapshot and CopyForeignStyleLists handle them. ApplyDocumentTemplate runs
 * the full path, from the copy through an import to PerformEdit.
 */
#include "panels/StyleEditing.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/TemplateStyles.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/MsgBox.h"
#include "panels/FormatPalette.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t SEMaxNameLength = 255;

bool SENamesEqual(const AnsiString& A, const AnsiString& B) {
    return CompareTextInUserLocale(AnsiToWide(A), AnsiToWide(B), true) == 0;
}

// FormatMessage fills one placeholder a call, so two values take two calls, in the order of the
// text.
std::string SEFormat2(std::string Pattern, const std::string& A, const std::string& B) {
    Pattern = FormatMessage(Pattern, A);
    return FormatMessage(Pattern, B);
}

// The owner of a hot key outside the style list, and how to take the key away.
struct TSEKeyOwner {
    std::string Description;
    std::function<void()> TakeAway;
};

// Asks the commands, the commands with a value, the Format Palette and the symbols in turn, and
// stops at the first owner found. The search frees no key: TakeAway does that, when the caller
// runs it after the user has agreed. Owner is filled only when the result is true.
bool SEFindKeyOwner(uint32_t Key, TSEKeyOwner& Owner) {
    THotKeyManager& Keys = HotKeyManager();
    const int32_t Command = Keys.FindCommand(Key);
    if (Command != -1) {
        Owner.Description = CommandManager().GetHint(Command, false, true, false);
        Owner.TakeAway = [Command, Key] {
            HotKeyManager().RemoveKey(Command, Key);
            RequestUIUpdate();
        };
        return true;
    }
    int32_t Kind = 0;
    TVarCommand_Param Value;
    const int32_t Line = Keys.FindComplexHotKey(Key, Kind, Value);
    if (Line >= 0) {
        Owner.Description = CommandManager().GetValuedHint(Kind, Value);
        // Keeps the line's index, not a pointer, and checks it again when it runs, since the list
        // could be shorter by then.
        Owner.TakeAway = [Kind, Line] {
            auto& Lines = HotKeyManager().ComplexHotKeys[Kind];
            if (Line < int32_t(Lines.size())) Lines.erase(Lines.begin() + Line);
        };
        return true;
    }
    // The palette is made for this check when it does not exist yet.
    const int32_t Entry = FormatPalette().IndexOfHotKey(Key);
    if (Entry >= 0) {
        Owner.Description = FormatMessage("Format Palette item (%s)", FormatPalette().Entry(Entry)->Name);
        Owner.TakeAway = [Entry] {
            if (TStyle* E = FormatPalette().Entry(Entry)) E->HotKey = 0;
            FormatPalette().Custom = true;
        };
        return true;
    }
    int32_t Code = 0;
    AnsiString Font;
    const int32_t Symbol = Keys.FindSymbolHotKey(Key, Code, Font);
    if (Symbol >= 0) {
        Owner.Description = "'" + Font + "' symbol #" + std::to_string(Code);
        Owner.TakeAway = [Symbol] {
            auto& Lines = HotKeyManager().SymbolHotKeyList;
            if (Symbol < int32_t(Lines.size())) Lines.erase(Lines.begin() + Symbol);
        };
        return true;
    }
    return false;
}

} // namespace

int32_t PreviousIndex(const TStyle& Style) { return Style.EditorIndex[0]; }

std::unique_ptr<TFormatStyleListInfo> NewStyleListChange(TDoc& Doc) {
    auto Info = std::make_unique<TFormatStyleListInfo>();
    Info->NewStyles = std::make_unique<TStyleList>(&Doc);
    Info->NewStyles->AssignStyles(*Doc.Styles);
    // At this moment the copy has the order of the document's list, so the position can serve as
    // the link back to it. Later insertions and deletions must leave this number alone.
    for (int32_t I = 0; I < Info->NewStyles->Count(); ++I) Info->NewStyles->At(I)->EditorIndex[0] = I;
    RenumberStyles(*Info->NewStyles);
    return Info;
}

void RenumberStyles(TStyleList& List) {
    for (int32_t I = 0; I < List.Count(); ++I) List.At(I)->EditorIndex[1] = I;
}

// Takes the lowest free number: with "Style 1" and "Style 3" present the result is "Style 2".
// Internal and display names are both searched, since a new style gets the same text for both.
std::string FreeStyleName(const TStyleList& List) {
    for (int32_t N = 1;; ++N) {
        const std::string Name = "Style " + std::to_string(N);
        if (List.IndexOfName(Name) < 0 && List.IndexOfDisplayName(Name) < 0) return Name;
    }
}

int32_t AppendNewStyle(TStyleList& List) {
    auto Style = std::make_unique<TStyle>(&List);
    Style->Name = Style->DisplayName = FreeStyleName(List);
    Style->BasedOn = 0;
    Style->EditorIndex[0] = -1;
    TStyle* Added = List.AddStyle(std::move(Style));
    // The new style follows itself: added to a list of 12 it has index 12, which is Count() - 1
    // after the addition.
    Added->NextStyle = List.Count() - 1;
    StyleManager().MatchBuiltInStyles(List);
    RenumberStyles(List);
    return List.Count() - 1;
}

void MarkStyleChanged(TFormatStyleListInfo& Info, const TStyle& Style) {
    const int32_t Previous = PreviousIndex(Style);
    // ChangedStyles holds places in the document's list. A new style has none and is not recorded,
    // and a style already recorded is not entered twice.
    if (Previous < 0) return;
    if (std::find(Info.ChangedStyles.begin(), Info.ChangedStyles.end(), Previous) == Info.ChangedStyles.end())
        Info.ChangedStyles.push_back(Previous);
}

void MarkStyleAndDerivedChanged(TFormatStyleListInfo& Info, const TStyleList& List, int32_t Index) {
    if (const TStyle* S = List.At(Index)) MarkStyleChanged(Info, *S);
    std::vector<int32_t> Derived;
    // Derived styles take settings over from their base, so a change to the base can change them
    // too.
    List.GetDerivedStyles(Index, Derived, true);
    for (int32_t D : Derived)
        if (const TStyle* S = List.At(D)) MarkStyleChanged(Info, *S);
}

bool IsStyleDerivedFrom(const TStyleList& List, int32_t Candidate, int32_t Base) {
    // A style counts as derived from itself.
    if (Candidate == Base) return true;
    std::vector<int32_t> Chain;
    List.GetBaseChain(Candidate, Chain);
    return std::find(Chain.begin(), Chain.end(), Base) != Chain.end();
}

// Refuses moves that change nothing and those that would close a loop. If B is based on A,
// dragging A onto B is refused, because A is in B's chain of bases.
bool CanRebaseStyle(const TStyleList& List, int32_t Dragged, int32_t Target) {
    const TStyle* S = List.At(Dragged);
    if (!S || !List.At(Target) || Dragged == Target || S->BasedOn == Target) return false;
    return !IsStyleDerivedFrom(List, Target, Dragged);
}

// Tests the name first and the hot key second, and shows the message for a refusal itself. A
// refused name leaves the style as typed; a refused key is set back to OpeningHotKey. Index is the
// style's own place, left out of the comparisons so that it does not collide with itself.
TStyleCheck CheckEditedStyle(TStyle& Style, int32_t Index, const TStyleList& List, uint32_t OpeningHotKey) {
    const AnsiString& Name = Style.DisplayName;
    if (Name.empty()) {
        ShowInfoBox("Style name cannot be blank.");
        return TStyleCheck::NameRefused;
    }
    if (int32_t(Name.size()) > SEMaxNameLength) {
        ShowInfoBox(FormatMessage("Style name cannot be longer than %d characters.", std::to_string(SEMaxNameLength)));
        return TStyleCheck::NameRefused;
    }
    for (int32_t I = 0; I < List.Count(); ++I) {
        if (I == Index) continue;
        if (SENamesEqual(List.At(I)->DisplayName, Name)) {
            ShowInfoBox(FormatMessage("Style \"%s\" is already present in the style list.", Name));
            return TStyleCheck::NameRefused;
        }
    }
    // A second pass compares the display name with the internal names, which can differ from what
    // the list shows. The message therefore gives both names of the style found.
    for (int32_t I = 0; I < List.Count(); ++I) {
        if (I == Index) continue;
        if (SENamesEqual(List.At(I)->Name, Name)) {
            ShowInfoBox(FormatMessage("Style \"%s\" is already present in the style list.",
                                      Name + " (" + List.At(I)->DisplayName + ")"));
            return TStyleCheck::NameRefused;
        }
    }
    const uint32_t Key = Style.HotKey;
    // A key that is absent or the same as at opening is accepted without asking, so an unchanged
    // style raises no question about its key.
    if (Key == 0 || Key == OpeningHotKey) return TStyleCheck::Accepted;
    const std::string KeyText = THotKeyManager::KeyCodeToText(Key);
    auto RefuseKey = [&](const std::string& Text) {
        ShowInfoBox(Text);
        Style.HotKey = OpeningHotKey;
        return TStyleCheck::HotKeyRefused;
    };
    if (THotKeyManager::IsReservedKey(Key))
        return RefuseKey(FormatMessage("The \"%s\" hot key is reserved. Please choose another hot key.", KeyText));
    // A key held by another style in the list is refused outright; only owners outside the list
    // can give theirs up.
    for (int32_t I = 0; I < List.Count(); ++I)
        if (I != Index && List.At(I)->HotKey == Key)
            return RefuseKey(SEFormat2("The \"%s\" hot key is already assigned to style \"%s\" in the style list.", KeyText,
                                       List.At(I)->DisplayName));
    TSEKeyOwner Owner;
    if (SEFindKeyOwner(Key, Owner)) {
        std::string Text = FormatMessage("The \"%s\" hot key is already assigned to the \"%s\" command.\rWould you like "
                                         "to reassign this hot key to style \"%s\"?",
                                         KeyText);
        // The three placeholders are filled in turn: the key, the owner's description and the
        // style's name.
        Text = FormatMessage(Text, Owner.Description);
        Text = FormatMessage(Text, Name);
        if (ShowMessageBox(Text, mkConfirmation, mbsYesNo) != mrYes) {
            Style.HotKey = OpeningHotKey;
            return TStyleCheck::HotKeyRefused;
        }
        // Takes effect on the hot key tables at once and is not part of the style list change.
        Owner.TakeAway();
    }
    return TStyleCheck::Accepted;
}

// Index names the style to delete and, on success, comes back as the one to select next. With
// false, neither the list nor the record has changed. Silent asks nothing and deletes the derived
// styles along with the style.
bool DeleteStyleFromList(TFormatStyleListInfo& Info, int32_t& Index, bool Silent) {
    TStyleList& List = *Info.NewStyles;
    TStyle* Style = List.At(Index);
    if (!Style) return false;
    if (Style->BuiltInId == 0) {
        if (!Silent)
            ShowInfoBox(FormatMessage("Style \"%s\" is the default style and cannot be deleted.", Style->DisplayName));
        return false;
    }
    std::vector<int32_t> Derived;
    List.GetDerivedStyles(Index, Derived, true);
    bool WithDerived = false;
    if (!Derived.empty()) {
        int Answer = mrYes;
        if (!Silent) {
            std::string Names;
            for (int32_t D : Derived) Names += (Names.empty() ? "" : ", ") + List.At(D)->DisplayName;
            std::string Text = FormatMessage(
                "The following styles are based on the \"%s\" style:\r\r\r%s\r\r\rClick \"Yes\" to delete \"%s\" with all "
                "its derivatives.\r\rClick \"No\" to delete \"%s\" alone.",
                Style->DisplayName);
            Text = FormatMessage(Text, Names);
            Text = FormatMessage(Text, Style->DisplayName);
            Text = FormatMessage(Text, Style->DisplayName);
            Answer = ShowMessageBox(Text, mkConfirmation, mbsYesNoCancel);
        }
        // An answer other than Yes or No, such as a closed box, counts as Cancel.
        if (Answer == mrCancel || (Answer != mrYes && Answer != mrNo)) return false;
        WithDerived = Answer == mrYes;
    } else if (!Silent) {
        if (ShowMessageBox(FormatMessage("Are you sure that you want to delete style \"%s\"?", Style->DisplayName),
                           mkConfirmation, mbsYesNo) != mrYes)
            return false;
    }
    std::vector<int32_t> Doomed{Index};
    if (WithDerived) Doomed.insert(Doomed.end(), Derived.begin(), Derived.end());
    // Sorted and without duplicates, as the deletion below runs from the end and must meet each
    // index once.
    std::sort(Doomed.begin(), Doomed.end());
    Doomed.erase(std::unique(Doomed.begin(), Doomed.end()), Doomed.end());
    // The new selection: the base, moved down for the deleted styles before it.
    int32_t Selected = Style->BasedOn >= 0 && List.At(Style->BasedOn) ? Style->BasedOn : 0;
    // With a base at 5 and styles 3 and 7 deleted, one deleted style lies before the base, so the
    // selection becomes 4.
    Selected -= int32_t(std::count_if(Doomed.begin(), Doomed.end(), [Selected](int32_t D) { return D < Selected; }));
    for (int32_t D : Doomed) {
        // The record needs the place in the document's list. A style that was never there leaves
        // no trace, and a deleted one is taken out of ChangedStyles, so it is not listed in both.
        const int32_t Previous = PreviousIndex(*List.At(D));
        if (Previous < 0) continue;
        if (std::find(Info.DeletedStyles.begin(), Info.DeletedStyles.end(), Previous) == Info.DeletedStyles.end())
            Info.DeletedStyles.push_back(Previous);
        Info.ChangedStyles.erase(std::remove(Info.ChangedStyles.begin(), Info.ChangedStyles.end(), Previous),
                                 Info.ChangedStyles.end());
    }
    // This index refers to the edited list, so it has to follow the deletion: 6 becomes 4 when 2
    // and 4 are deleted, and -1 when 6 itself goes.
    if (Info.ApplyStyleIndex >= 0) {
        if (std::find(Doomed.begin(), Doomed.end(), Info.ApplyStyleIndex) != Doomed.end()) {
            Info.ApplyStyleIndex = -1;
        } else {
            const int32_t Apply = Info.ApplyStyleIndex;
            Info.ApplyStyleIndex -= int32_t(std::count_if(Doomed.begin(), Doomed.end(), [Apply](int32_t D) { return D < Apply; }));
        }
    }
    // The derived styles kept are re-based on the deleted style's base.
    if (!WithDerived)
        for (int32_t D : Derived)
            if (D != Index) MarkStyleChanged(Info, *List.At(D));
    // Deleted from the highest index down, because each deletion moves the later styles: removing
    // 2 first would turn 5 into 4. The marking above comes before this for the same reason, as
    // Derived holds the old indices.
    for (auto It = Doomed.rbegin(); It != Doomed.rend(); ++It) List.DeleteStyle(*It);
    RenumberStyles(List);
    Index = std::max(0, Selected);
    return true;
}

// Copies the format of each list in order, so that list edits made directly in the document can be
// taken back.
TListSnapshot::TListSnapshot(TDoc& Doc) : FDoc(Doc) {
    for (const auto& L : Doc.Lists) {
        auto Copy = std::make_unique<TAutoList>();
        Copy->Assign(*L);
        FCopies.push_back(std::move(Copy));
    }
}

TListSnapshot::~TListSnapshot() = default;

void TListSnapshot::Restore() {
    // Matches lists by position. Lists added since the snapshot lie beyond the copies and are left
    // as they are.
    for (size_t I = 0; I < FCopies.size() && I < FDoc.Lists.size(); ++I)
        if (!FDoc.Lists[I]->SameFormat(*FCopies[I], 0)) FDoc.Lists[I]->Assign(*FCopies[I]);
}

// Moves the edited formats into Info and puts the document back to the snapshot. Info gets plain
// pointers while FChanged owns the objects, so the snapshot must live as long as Info uses them,
// and a second call makes the earlier pointers invalid.
void TListSnapshot::HandTo(TFormatStyleListInfo& Info) {
    FChanged.clear();
    Info.ListOfLists.clear();
    for (size_t I = 0; I < FDoc.Lists.size(); ++I) {
        auto Now = std::make_unique<TAutoList>();
        Now->Assign(*FDoc.Lists[I]);
        Info.ListOfLists.push_back(Now.get());
        FChanged.push_back(std::move(Now));
    }
    Restore();
}

} // namespace qv

namespace qv {

bool EditListOfStyle(TStyle& Style, TDoc& Doc,
                     const std::function<bool(TAutoList& List, bool StyleHasList, int32_t& Level, TDoc& Doc,
                                              const std::string& Caption, bool& NoList)>& Hook) {
    if (!Hook) return false;
    TAutoList* Current = Style.List();
    int32_t Level = GetParFormatField(Style.ParFormat, paListLevel);
    // Without a list level of its own, a heading style uses its heading level less one, so heading
    // 2 starts at level 1; other styles use the outline level. What is unset or out of range
    // becomes 0.
    if (Level == UnsetInt32) {
        if (const int32_t Heading = HeadingStyleLevel(&Style)) Level = Heading - 1;
        else Level = GetParFormatField(Style.ParFormat, paOutlineLevel);
    }
    if (Level == UnsetInt32 || Level < 0 || Level >= ListLevelCount) Level = 0;
    TAutoList Edited;
    if (Current) Edited.Assign(*Current);
    bool NoList = false;
    // The hook works on the copy in Edited, so a refusal leaves the style and its list untouched.
    if (!Hook(Edited, Current != nullptr, Level, Doc, "List", NoList)) return false;
    if (NoList) {
        // 0 states that there is no list, which differs from leaving the field unset.
        SetParFormatField(Style.ParFormat, paList, 0);
        UnsetParFormatField(Style.ParFormat, paListLevel);
        return true;
    }
    // An existing list is changed in place, so whatever else refers to it changes as well. A new
    // one is added only after the hook has accepted.
    TAutoList* Target = Current;
    if (!Target) Target = Doc.AddList();
    if (!Target->SameFormat(Edited, 0)) Target->Assign(Edited);
    SetParFormatField(Style.ParFormat, paList, Target->Ref());
    // The hook receives Level by reference and may change it, hence the second range check.
    SetParFormatField(Style.ParFormat, paListLevel, std::clamp(Level, 0, ListLevelCount - 1));
    return true;
}

} // namespace qv

namespace qv {

int32_t CopyForeignStyleLists(TStyleList& List, TDoc& Target) {
    std::vector<std::pair<const TAutoList*, TAutoList*>> Copies;
    for (auto& S : List.Items) {
        const int32_t Ref = GetParFormatField(S->ParFormat, paList);
        if (Ref == 0 || Ref == UnsetInt32) continue;
        const TAutoList* Source = ListOfRef(Ref);
        if (!Source) continue;
        // A list counts as the target's own when its address is among the target's lists; such
        // styles keep their reference.
        const bool Own = std::any_of(Target.Lists.begin(), Target.Lists.end(),
                                     [Source](const std::unique_ptr<TAutoList>& L) { return L.get() == Source; });
        if (Own) continue;
        // Styles that shared a list go on sharing one copy. Three styles on one foreign list lead
        // to one copy, and the result is 1, as lists are counted and not styles.
        auto Found = std::find_if(Copies.begin(), Copies.end(), [Source](const auto& C) { return C.first == Source; });
        TAutoList* Copy = nullptr;
        if (Found != Copies.end()) {
            Copy = Found->second;
        } else {
            Copy = Target.AddList();
            Copy->AssignCopyingPictures(*Source, Target);
            Copies.emplace_back(Source, Copy);
        }
        SetParFormatField(S->ParFormat, paList, Copy->Ref());
    }
    return int32_t(Copies.size());
}

} // namespace qv

#include "document/Operations.h"
#include "document/Sections.h"

namespace qv {

TOperation* ApplyDocumentTemplate(TDoc& Doc, TDoc& Source) {
    TOperation* Before = Doc.NewestOperation();
    Doc.UpdateSectionRanges();
    if (!Source.Sections.empty()) {
        TSectionSettingsRequest Request;
        // The source's first section sets the page for the whole document; its other sections are
        // not used.
        Request.PageParams = Source.Sections.front()->PageParams;
        Doc.FormatSections(atWholeDocument, nullptr, Request, ssPageSetup);
    }
    // Still equal to Before when there was no page setting to change, which the chaining test
    // below relies on.
    TOperation* PageStep = Doc.NewestOperation();
    if (Source.Styles && Doc.Styles) {
        auto Info = NewStyleListChange(Doc);
        TImportStylesInfo Import(Source.Styles.get());
        Import.Mode = 1;
        for (int32_t I = 0; I < Source.Styles->Count(); ++I) Import.Requested.push_back(I);
        // The count before the import separates styles the document already had from those the
        // import appended; only the former are marked as changed.
        const int32_t Count = Info->NewStyles->Count();
        if (Info->NewStyles->ImportStyles(Import, false)) {
            for (int32_t R : Import.Replaced)
                if (R < Count) MarkStyleChanged(*Info, *Info->NewStyles->At(R));
            // Imported styles have no place in the document's list, so they are marked as new.
            for (int32_t A : Import.Added)
                if (TStyle* S = Info->NewStyles->At(A)) S->EditorIndex[0] = -1;
            RenumberStyles(*Info->NewStyles);
            // Must follow the import and precede the edit: imported styles may refer to lists of
            // Source, and the document needs copies that do not depend on it.
            CopyForeignStyleLists(*Info->NewStyles, Doc);
            Doc.PerformEdit(10, {Info.release()});
        }
    }
    // The flag is set only if the page step and the style step were both recorded. With just one
    // of them, chaining would tie it to an earlier edit of the user.
    TOperation* Newest = Doc.NewestOperation();
    // One Undo takes the page settings and the styles back together.
    if (Newest != PageStep && PageStep != Before && Newest) Newest->Flags |= ofChained;
    return Newest != Before ? Newest : nullptr;
}

void UndoDocumentTemplate(TDoc& Doc, TOperation* Applied) {
    // Acts only while the template's operation is still the newest, so later edits are not undone
    // by mistake.
    if (!Applied || Doc.NewestOperation() != Applied) return;
    Doc.Undo(true);
    // Drops the undone template from the redo steps, so that Redo cannot apply it again.
    Doc.DiscardRedoSteps();
}

} // namespace qv
