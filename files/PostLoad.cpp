/*
 * Repairs a document after a reader has filled it. RunPostLoadFixUps drives the work on the
 * reader's document and on the tables the reader gathered along the way, such as deferred bullets,
 * list numbers and shape fields. Bookmarks that only carried data become document state first,
 * then styles are completed and paragraphs take their lists from them, and only then are lists
 * merged and note marks styled. Removing a field changes paragraph content and leaves the field
 * index stale, so steps that look up ranges rebuild the index before they do.
 */
#include "files/PostLoad.h"
#include "files/PostLoadPictures.h"
#include "files/DocOpenNotes.h"
#include "files/PostLoadShapes.h"
#include "files/PostLoadTables.h"

#include "document/Doc.h"
#include "document/Envelopes.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/ReaderRoutines.h"
#include "foundation/Constants.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qv {

namespace {

// The cast to uint8_t matters: toupper is undefined for negative values, which bytes above 127
// become where char is signed.
std::string PostLoadUpper(std::string Text) {
    for (auto& C : Text) C = char(std::toupper(uint8_t(C)));
    return Text;
}

// Empty parts are kept, so a leading separator yields an empty first part: "_CursorPos_12_5" split
// at "_" gives "", "CursorPos", "12" and "5". Callers count on this when they check the number of
// parts.
std::vector<std::string> PostLoadSplit(const std::string& Text, char Separator) {
    std::vector<std::string> Parts(1);
    for (char C : Text) {
        if (C == Separator) Parts.emplace_back();
        else Parts.back().push_back(C);
    }
    return Parts;
}

// Returns 0 for anything but one to nine decimal digits, so "", "-5" and "1 Char" all give 0. Nine
// digits at most (999999999) fit an int32_t, which keeps stoi from throwing.
int32_t PostLoadNumber(const std::string& Text) {
    if (Text.empty() || Text.size() > 9 || !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return 0;
    return std::stoi(Text);
}

// Removes a field's marks from every paragraph and the field itself.
void PostLoadRemoveField(TDoc& Doc, TField* Field) {
    for (auto& P : Doc.Pars) {
        TMemory& C = P->Content;
        bool Changed = false;
        // Content mixes runs of non-zero text bytes with items of ContentItemSize bytes that begin
        // with a zero byte. The scan must step over whole runs and whole items, or a byte inside
        // an item would be taken for the start of another.
        for (int32_t I = 0; I + ContentItemSize <= C.Size;) {
            if (C.Data[I] != 0) {
                I += std::max(1, FindZeroByte(C.Data + I, C.Size - I));
                continue;
            }
            if (IsFieldMarkCode(C.Data[I + 1]) && ItemValueAt(C.Data + I) == Field->Ref()) {
                C.Delete(I, ContentItemSize);
                Changed = true;
                continue;
            }
            I += ContentItemSize;
        }
        if (Changed) P->ContentChanged();
    }
    // Erased only after the scan, which needs the field's Ref to recognise its marks. The document
    // gives up the field here, so callers must not use the pointer afterwards.
    auto It = std::find_if(Doc.Fields.begin(), Doc.Fields.end(), [&](const auto& F) { return F.get() == Field; });
    if (It != Doc.Fields.end()) Doc.Fields.erase(It);
    Doc.SetSwitch(dsFieldIndexStale, true);
}

// The effective formats of a style: its own over its parents' over the defaults.
void PostLoadEffectiveFormats(const TStyleList& Styles, int32_t Index, const TCharFormat& DefaultChar,
                              const TParFormat& DefaultPar, TCharFormat& Char, TParFormat& Par) {
    const TStyle* S = Styles.At(Index);
    if (!S) {
        Char = DefaultChar;
        Par = DefaultPar;
        return;
    }
    // Filling touches only what is still unset, so the style's own values win, then those of the
    // chain in its order, and the defaults come last.
    Char = S->CharFormat;
    Par = S->ParFormat;
    for (int32_t P : StyleBaseChain(Styles, Index)) {
        CharFormatFillUnset(Char, Styles.Items[size_t(P)]->CharFormat);
        ParFormatFillUnset(Par, Styles.Items[size_t(P)]->ParFormat);
    }
    CharFormatFillUnset(Char, DefaultChar);
    ParFormatFillUnset(Par, DefaultPar);
}

// The number must be all that follows the prefix: "heading 3" gives 3, while "Heading 12" and
// "Heading 1 Char" return false. Level may have been overwritten even then, so it counts only when
// the result is true.
bool PostLoadIsHeadingName(const std::string& Name, int32_t& Level) {
    const std::string Upper = PostLoadUpper(Name);
    if (Upper.rfind("HEADING ", 0) != 0) return false;
    Level = PostLoadNumber(Upper.substr(8));
    return Level >= 1 && Level <= 9;
}

// RTF text opened as a document without a window, for the document model's
// envelope fonts.
std::unique_ptr<TDoc> PostLoadOpenRtfText(const std::string& Rtf) {
    auto Doc = std::make_unique<TDoc>(true);
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.SuppressOpenError = true;
    if (!OpenRtfText(*Doc, Rtf, Flags)) return nullptr;
    return Doc;
}

// The constant exists for its initialiser: the comma expression registers the opener during static
// initialisation and then yields true.
const bool PostLoadOpenerInstalled = (SetEnvelopeFontsOpener(PostLoadOpenRtfText), true);

} // namespace

// Collects the shapes inside the picture bullets bookmark in content order, then resolves the
// reader's deferred entries. An entry pairs a list and level with an index into that sequence, so
// the order of collection must not change.
void ApplyPictureBullets(TDocReader& Reader) {
    TDoc& Doc = Reader.Doc;
    Doc.RebuildFieldIndex();
    TField* Bullets = Doc.FindBookmark(PictureBulletsName);
    if (!Bullets) return;
    std::vector<TShape*> Pictures;
    std::vector<int32_t> PictureItems;   // where their items are in the content
    TPar* Par = Doc.Par(Bullets->Range.Start.Par);
    if (Par) {
        const TMemory& C = Par->Content;
        int32_t Position = 0;
        for (int32_t I = 0; I < C.Size;) {
            if (C.Data[I] != 0) {
                const int32_t Run = FindZeroByte(C.Data + I, C.Size - I);
                Position += Run;
                I += Run;
                continue;
            }
            if (I + ContentItemSize > C.Size) break;
            const uint8_t Code = C.Data[I + 1];
            // The range includes its start and excludes its end. When the bookmark ends in a later
            // paragraph, the end offset does not apply here and the rest of this paragraph counts
            // as inside.
            if (Code == icShape && Position >= Bullets->Range.Start.Offset &&
                (Bullets->Range.End.Par > Par->Index || Position < Bullets->Range.End.Offset))
                if (TShape* Shape = RefTarget<TShape>(ItemValueAt(C.Data + I))) {
                    Pictures.push_back(Shape);
                    PictureItems.push_back(I);
                }
            if (IsPositionCode(Code)) ++Position;
            I += ContentItemSize;
        }
    }
    for (const auto& [Key, Index] : Reader.DeferredPictureBullets) {
        auto* List = const_cast<TAutoList*>(Key.first);
        // The list is searched for by address alone, so an entry whose list is no longer in the
        // document is skipped without touching that list.
        const bool InDoc = std::any_of(Doc.Lists.begin(), Doc.Lists.end(), [&](const auto& L) { return L.get() == List; });
        if (InDoc && Index >= 0 && Index < int32_t(Pictures.size())) {
            List->Levels[size_t(Key.second)].PictureBullet = Pictures[size_t(Index)];
            Pictures[size_t(Index)]->Flags |= sfHiddenPictureBullet;
        }
    }
    // The bullets' own range goes with its pictures' characters; the pictures stay
    // owned by the document for the lists.
    if (Par && !PictureItems.empty()) {
        // Deleted from the last to the first, so the byte offsets still to be used stay valid.
        for (size_t K = PictureItems.size(); K-- > 0;) Par->Content.Delete(PictureItems[K], ContentItemSize);
        Par->ContentChanged();
    }
    PostLoadRemoveField(Doc, Bullets);
}

// Some bookmarks carry state in their names rather than mark text. Their values move to the reader
// or the file state and the bookmarks are removed, even when the number of parts is wrong and
// nothing is taken from them.
void ReadDocMarkers(TDocReader& Reader) {
    TDoc& Doc = Reader.Doc;
    TStateSwitchGuard NoSpellRestart(Doc, 101, true);
    auto FindPrefix = [&](const std::string& Prefix) -> TField* {
        for (const auto& F : Doc.Fields)
            if (F->Kind == fkBookmark && WideToAnsi(F->CodeText).compare(0, Prefix.size(), Prefix) == 0) return F.get();
        return nullptr;
    };
    if (TField* F = FindPrefix("_CursorPos_")) {
        const auto Parts = PostLoadSplit(WideToAnsi(F->CodeText), '_');
        // "_CursorPos_12_5" splits into four parts and sets paragraph 12, character 5. A part that
        // is not a number becomes 0.
        if (Parts.size() == 4) {
            Reader.CaretPar = PostLoadNumber(Parts[2]);
            Reader.CaretChar = PostLoadNumber(Parts[3]);
        }
        PostLoadRemoveField(Doc, F);
    }
    if (TField* F = FindPrefix("_WritingTarget_")) {
        const auto Parts = PostLoadSplit(WideToAnsi(F->CodeText), '_');
        if (Parts.size() == 5) {
            Doc.FileState.WritingTargetKind = PostLoadNumber(Parts[2]);
            Doc.FileState.WritingTarget = PostLoadNumber(Parts[3]);
            Doc.FileState.WritingTargetRelTo = PostLoadNumber(Parts[4]);
        }
        PostLoadRemoveField(Doc, F);
    }
    // Each pass removes the bookmark it found, which is what ends the loop. The index is rebuilt
    // every time because the previous removal left it stale and the heading is found through the
    // bookmark's range.
    while (TField* F = FindPrefix("_collapsedh_")) {
        Doc.RebuildFieldIndex();
        if (TPar* P = Doc.Par(F->Range.Start.Par)) SetParFormatField(P->ParFormat, paCollapsed, 1);
        Doc.FileState.HasCollapsedHeadings = true;
        PostLoadRemoveField(Doc, F);
    }
}

// Works in two passes: bookmarks whose names clash with a target name, ignoring case, get new
// names, then the fields that refer to them are rewritten from the list of old and new names.
void RenameClashingBookmarks(TDoc& Doc, const std::vector<std::string>& TargetNames) {
    std::set<std::string> Target, Own;
    for (const auto& N : TargetNames) Target.insert(PostLoadUpper(N));
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkBookmark) Own.insert(PostLoadUpper(WideToAnsi(F->CodeText)));
    std::vector<std::pair<std::string, std::string>> Renamed;   // old, new
    int32_t Counter = 0;
    for (const auto& F : Doc.Fields) {
        if (F->Kind != fkBookmark) continue;
        const std::string Name = WideToAnsi(F->CodeText);
        if (!Target.count(PostLoadUpper(Name))) continue;
        // The base: the name without a "_qdx<number>" ending of its own.
        std::string Base = Name;
        size_t Digits = Name.size();
        while (Digits > 0 && std::isdigit(uint8_t(Name[Digits - 1]))) --Digits;
        // Stripping an earlier ending keeps endings from piling up: "Notes_qdx12" has its digits
        // at 9, so the base is "Notes" and the next name may be "Notes_qdx1". The limit of 9 means
        // at least five characters must remain as the base.
        if (Digits < Name.size() && Digits >= 9 && Name.compare(Digits - 4, 4, "_qdx") == 0 &&
            PostLoadNumber(Name.substr(Digits)) > 0)
            Base = Name.substr(0, Digits - 4);
        std::string Candidate;
        // The counter runs on across bookmarks. The base is cut so that the whole name has at most
        // 40 characters: a base of 40 with the number 7 is cut to 35, plus 4 for "_qdx" and 1 for
        // the digit. Candidates are checked against the target's names and the document's own,
        // including bookmarks not yet handled.
        do {
            ++Counter;
            const std::string Number = std::to_string(Counter);
            std::string B = Base;
            while (!B.empty() && B.size() + Number.size() + 4 > 40) B.pop_back();
            Candidate = B + "_qdx" + Number;
        } while (Target.count(PostLoadUpper(Candidate)) || Own.count(PostLoadUpper(Candidate)));
        Own.insert(PostLoadUpper(Candidate));
        Renamed.emplace_back(Name, Candidate);
        F->CodeText = AnsiToWide(Candidate);
    }
    if (Renamed.empty()) return;
    auto NewNameOf = [&](const std::string& Old) -> const std::string* {
        for (const auto& R : Renamed)
            if (R.first == Old) return &R.second;
        return nullptr;
    };
    for (auto It = Doc.Fields.rbegin(); It != Doc.Fields.rend(); ++It) {
        TField& F = **It;
        if (F.Kind != fkField) continue;
        if (F.FieldType == ftPageRef || F.FieldType == ftNoteRef || F.FieldType == ftRef) {
            AnsiString Bookmark;
            if (F.FieldType == ftPageRef) ParsePageRefFieldCode(F.CodeText, nullptr, nullptr, Bookmark);
            else ParseRefFieldCode(WideToAnsi(F.CodeText), nullptr, nullptr, Bookmark);
            const std::string* New = NewNameOf(Bookmark);
            if (!New || Bookmark.empty()) continue;
            const WideString Old = AnsiToWide(Bookmark);
            // The name is looked for after a space or an opening quote, so that a match starts at
            // the beginning of an argument and not inside a word. The increment then steps past
            // that character, which stays in the code.
            size_t At = F.CodeText.find(u" " + Old);
            if (At != WideString::npos) ++At;
            else if ((At = F.CodeText.find(u"\"" + Old)) != WideString::npos) ++At;
            if (At != WideString::npos) F.CodeText.replace(At, Old.size(), AnsiToWide(*New));
        } else if (F.FieldType == ftHyperlink) {
            AnsiString Address, Bookmark;
            WideString Tooltip;
            ParseHyperlinkFieldCode(F.CodeText, Address, Bookmark, &Tooltip);
            // Only a link without an address points into this document. With an address the
            // bookmark belongs to the other target and keeps its name.
            const std::string* New = Address.empty() ? NewNameOf(Bookmark) : nullptr;
            if (New) F.CodeText = BuildHyperlinkFieldCode(Address, *New, Tooltip);
        }
    }
}

void RemoveShapeFields(TDocReader& Reader) {
    for (auto It = Reader.ShapeFieldsToRemove.rbegin(); It != Reader.ShapeFieldsToRemove.rend(); ++It) {
        Reader.Doc.SetSwitch(dsFieldIndexStale, true);
        Reader.Doc.RebuildFieldIndex();
        PostLoadRemoveField(Reader.Doc, *It);
    }
    // The fields have left the document, so the pointers must not be kept.
    Reader.ShapeFieldsToRemove.clear();
}

void FixStylesAfterLoad(TDocReader& Reader) {
    TDoc& Doc = Reader.Doc;
    TStyleList& Styles = *Doc.Styles;
    // 1. The standard styles the document lacks.
    {
        TStyleList Standard(&Doc);
        FillStandardStyles(Standard);
        for (auto& S : Standard.Items)
            if (Styles.IndexOfName(S->Name) < 0) {
                // The local list goes away: the style now belongs to the document's.
                S->Owner = &Styles;
                // Appending leaves the positions of the existing styles unchanged, which matters
                // because paragraphs and BasedOn refer to styles by index.
                Styles.Items.push_back(std::move(S));
            }
    }
    // 2. Complete formats become differences from the parent.
    if (!Reader.StylesAsDifferences) {
        // The effective formats are all worked out before any style is reduced, so the result does
        // not depend on the order of the styles.
        std::vector<TCharFormat> Chars(size_t(Styles.Count()));
        std::vector<TParFormat> Pars(size_t(Styles.Count()));
        for (int32_t I = 0; I < Styles.Count(); ++I)
            PostLoadEffectiveFormats(Styles, I, Reader.DefaultCharFormat, Reader.DefaultParFormat, Chars[size_t(I)],
                                     Pars[size_t(I)]);
        for (int32_t I = 0; I < Styles.Count(); ++I) {
            TStyle& S = *Styles.Items[size_t(I)];
            // A parent index outside the list means the style is compared with the reader's
            // defaults. If parent and child are both bold but the child has size 28 against 24,
            // the child keeps only its size.
            TCharFormat BaseChar = S.BasedOn >= 0 && S.BasedOn < Styles.Count() ? Chars[size_t(S.BasedOn)] : Reader.DefaultCharFormat;
            TParFormat BasePar = S.BasedOn >= 0 && S.BasedOn < Styles.Count() ? Pars[size_t(S.BasedOn)] : Reader.DefaultParFormat;
            // With these two unset in the base, a style keeps its own style and list values even
            // where the parent has the same.
            UnsetParFormatField(BasePar, paStyle);
            UnsetParFormatField(BasePar, paList);
            CharFormatUnsetEqual(S.CharFormat, BaseChar);
            ParFormatUnsetEqual(S.ParFormat, BasePar);
        }
    }
    // 3. Each style.
    const bool ListIds = (Doc.FormatId == dfRtf || Doc.FormatId == dfEncrypted) && Reader.ListsFromTable;
    for (auto& S : Styles.Items) {
        S->CharFormat[csLanguage] = UnsetInt32;
        int32_t Heading = 0;
        // Outline levels count from 0, so "Heading 1" gets level 0.
        if (PostLoadIsHeadingName(S->Name, Heading)) SetParFormatField(S->ParFormat, paOutlineLevel, Heading - 1);
        const int32_t List = GetParFormatField(S->ParFormat, paList);
        // An unset list becomes an explicit 0, meaning no list.
        if (List == UnsetInt32) SetParFormatField(S->ParFormat, paList, 0);
        else if (ListIds && List != 0) {
            // Here the style still holds the list number from the file, which must become the Ref
            // of a document list. The number may match one of a list's override numbers or one of
            // its aliases; without a match it becomes 0, so no stale number survives as a
            // reference.
            int32_t Found = 0;
            for (const auto& L : Doc.Lists) {
                auto Numbers = Reader.ListOverrideNumbers.find(L.get());
                auto Aliases = Reader.ListIdAliases.find(L.get());
                const bool ByNumber = Numbers != Reader.ListOverrideNumbers.end() &&
                                      std::find(Numbers->second.begin(), Numbers->second.end(), List) != Numbers->second.end();
                const bool ByAlias = Aliases != Reader.ListIdAliases.end() &&
                                     std::find(Aliases->second.begin(), Aliases->second.end(), List) != Aliases->second.end();
                if (ByNumber || ByAlias) {
                    Found = L->Ref();
                    break;
                }
            }
            SetParFormatField(S->ParFormat, paList, Found);
        }
        const int32_t Level = GetParFormatField(S->ParFormat, paListLevel);
        if (Level != UnsetInt32 && (Level < 0 || Level > 8)) SetParFormatField(S->ParFormat, paListLevel, 0);
    }
    // 4. Paragraphs take their style's list and outline level.
    for (auto& P : Doc.Pars) {
        const TStyle* S = Styles.At(GetParFormatField(P->ParFormat, paStyle));
        if (S) {
            const int32_t List = GetParFormatField(S->ParFormat, paList);
            // Only a paragraph whose list is exactly 0 takes the style's list. Those recorded in
            // ParsOutOfStyleList have 0 on purpose and stay out of it.
            if (List != UnsetInt32 && List != 0 && GetParFormatField(P->ParFormat, paList) == 0 &&
                !Reader.ParsOutOfStyleList.count(P.get())) {
                SetParFormatField(P->ParFormat, paList, List);
                const int32_t Level = GetParFormatField(S->ParFormat, paListLevel);
                if (Level != UnsetInt32) SetParFormatField(P->ParFormat, paListLevel, Level);
            }
            int32_t Heading = 0;
            if (PostLoadIsHeadingName(S->Name, Heading)) SetParFormatField(P->ParFormat, paOutlineLevel, Heading - 1);
        }
        if (P->CharAt(0) == tcRowEnd) {
            // Read before the format is replaced on the next line, which would lose the nesting
            // depth. It is put back, as at least 1, when the default format has no positive level.
            const uint8_t TableLevel = uint8_t(std::max(0, GetParFormatField(P->ParFormat, paTableLevel)));
            P->ParFormat = DefaultTableParFormat;
            if (GetParFormatField(P->ParFormat, paTableLevel) <= 0) SetParFormatField(P->ParFormat, paTableLevel, std::max<int>(1, TableLevel));
            // Leading character format items are dropped until the content starts with something
            // else.
            TMemory& C = P->Content;
            while (C.Size >= ContentItemSize && C.Data[0] == 0 && IsCharFormatCode(C.Data[1])) C.Delete(0, ContentItemSize);
            P->ContentChanged();
        }
    }
}

// Joins the separate lists of neighbouring paragraphs into one. Within a story the first list of a
// run becomes Current and later ones are folded into it; a paragraph without a list ends the run.
// For example, list A at level 0 followed by list B at level 1 copies B's level 1 into A, points
// the second paragraph at A and marks A as multi-level.
void MergeParagraphLists(TDocReader& Reader) {
    TDoc& Doc = Reader.Doc;
    if (Doc.Lists.empty()) return;
    for (auto& L : Doc.Lists) L->SingleLevel = 1;
    std::map<TAutoList*, TAutoList*> Map;
    std::set<TAutoList*> Multi;
    for (int32_t Story = 0; Story < StoryCount; ++Story) {
        TAutoList* Current = nullptr;
        const int32_t First = Doc.FirstParOfStory(Story), Last = Doc.LastParOfStory(Story);
        for (int32_t I = First; I <= Last; ++I) {
            TPar& P = *Doc.Pars[size_t(I)];
            TAutoList* List = ListOfRef(GetParFormatField(P.ParFormat, paList));
            if (!List) {
                Current = nullptr;
                continue;
            }
            const int32_t Level = std::clamp(GetParFormatField(P.ParFormat, paListLevel), 0, 8);
            // A list folded earlier stays folded: its later paragraphs are redirected as well,
            // since the list itself is erased at the end.
            if (Map.count(List)) {
                SetParFormatField(P.ParFormat, paList, Map[List]->Ref());
                if (Level > 0) Multi.insert(Map[List]);
                continue;
            }
            // Bullets at level 0 are left out: they neither join the current list nor replace it.
            if (Level > 0 || List->Levels[size_t(Level)].NumberStyle < nsFirstBullet) {
                if (Current && Current != List) {
                    Current->Levels[size_t(Level)] = List->Levels[size_t(Level)];
                    Map[List] = Current;
                    SetParFormatField(P.ParFormat, paList, Current->Ref());
                } else {
                    Current = List;
                }
                if (Level > 0) Multi.insert(Current);
            }
        }
    }
    for (auto& L : Doc.Lists) {
        // Lists that were not folded map to themselves. Without this the lookup in the erase step
        // below would give null for them and they would be removed too.
        if (!Map.count(L.get())) Map[L.get()] = L.get();
        if (!Multi.count(L.get())) continue;
        L->SingleLevel = 0;
        // Levels without text copy the level above, indented 720 further. Going upwards lets a
        // filled level feed the next: a left indent of 360 at level 0 gives 1080 at level 1 and
        // 1800 at level 2.
        for (int32_t Lv = 1; Lv < ListLevelCount; ++Lv) {
            TListLevel& Level = L->Levels[size_t(Lv)];
            if (!Level.LevelText.empty()) continue;
            Level = L->Levels[size_t(Lv - 1)];
            const int32_t Left = GetParFormatField(Level.ParFormat, paLeftIndent);
            if (Left != UnsetInt32) SetParFormatField(Level.ParFormat, paLeftIndent, Left + 720);
        }
    }
    // Lists mapped to another go.
    Doc.Lists.erase(std::remove_if(Doc.Lists.begin(), Doc.Lists.end(),
                                   [&](const auto& L) { return Map[L.get()] != L.get(); }),
                    Doc.Lists.end());
}

void FixListLevels(TDoc& Doc) {
    for (auto& L : Doc.Lists)
        for (auto& Level : L->Levels) {
            if (IsParFormatFieldUnset(Level.ParFormat, paFirstIndent)) SetParFormatField(Level.ParFormat, paFirstIndent, 0);
            if (IsParFormatFieldUnset(Level.ParFormat, paLeftIndent)) SetParFormatField(Level.ParFormat, paLeftIndent, 0);
            // Single bullet characters of a symbol font move to the range from 0xF000, so 0xB7
            // becomes 0xF0B7. The test for values below 256 keeps a character already there from
            // being moved again.
            if (IsBulletStyle(Level.NumberStyle) && Level.LevelText.size() == 1 && Level.LevelText[0] < 256 &&
                Level.CharFormat[csFont] != UnsetInt32 && IsSymbolFont(Level.CharFormat[csFont]))
                Level.LevelText[0] = char16_t(0xF000 + Level.LevelText[0]);
        }
}

// Copies the reference styles' character formats to the document, then wraps the automatic number
// at the start of notes in that style. Styles are looked up in the reader's list, and the items
// carry a style's SourceNumber, not its index.
void ApplyNoteReferenceStyles(TDocReader& Reader) {
    TDoc& Doc = Reader.Doc;
    const TStyleList& Styles = *Reader.ReaderStyles;
    const int32_t Foot = Styles.IndexOfName("Footnote Reference");
    const int32_t End = Styles.IndexOfName("Endnote Reference");
    if (Foot >= 0) Doc.FootnoteRefFormat = Styles.Items[size_t(Foot)]->CharFormat;
    if (End >= 0) Doc.EndnoteRefFormat = Styles.Items[size_t(End)]->CharFormat;
    if ((Foot < 0 && End < 0) || (Doc.StoryParCounts[stFootnotes] == 0 && Doc.StoryParCounts[stEndnotes] == 0)) return;
    // The note marks in the note stories carry the reference style.
    for (int32_t Story : {int32_t(stFootnotes), int32_t(stEndnotes)}) {
        const int32_t StyleIndex = Story == stFootnotes ? Foot : End;
        if (StyleIndex < 0) continue;
        const int32_t Number = Styles.Items[size_t(StyleIndex)]->SourceNumber;
        for (int32_t I = Doc.FirstParOfStory(Story); I <= Doc.LastParOfStory(Story); ++I) {
            TPar& P = *Doc.Pars[size_t(I)];
            bool Changed = false;
            for (int32_t Offset = 0; Offset < P.Length(); ++Offset) {
                if (P.CharAt(Offset) != tcAutoNoteNumber) continue;
                const int32_t At = P.ContentIndexOf(Offset);
                // The item that ends the style goes in first, behind the mark. Inserting the
                // opening item first would shift the mark and make At wrong.
                InsertContentItem(P.Content, At + ContentItemSize, csCharStyle, -1);
                // The style goes in front of the mark's own format items, where a
                // reader that meets the style with the mark puts it: the same note
                // read again then holds the same items in the same order.
                int32_t StyleAt = At;
                // Taken after the insertion above, which may have moved the content to another
                // buffer.
                const uint8_t* D = P.Content.Data;
                // Steps back over whole format items, recognised by a zero first byte, a character
                // format code in the second and a last byte of 1. It stops at text, at another
                // kind of item or at the start of the content.
                while (StyleAt >= ContentItemSize && D[StyleAt - 1] == 1 && D[StyleAt - ContentItemSize] == 0 &&
                       IsCharFormatCode(D[StyleAt - ContentItemSize + 1]))
                    StyleAt -= ContentItemSize;
                InsertContentItem(P.Content, StyleAt, csCharStyle, Number);
                Changed = true;
                // One mark per paragraph is styled. Paragraphs without an automatic number are
                // passed to StyleSuperscriptNoteMark instead.
                break;
            }
            if (Changed) P.ContentChanged();
            else StyleSuperscriptNoteMark(P, Number);
        }
    }
    TieNoteReferenceRuns(Doc, Foot >= 0 ? Styles.Items[size_t(Foot)]->SourceNumber : UnsetInt32,
                         End >= 0 ? Styles.Items[size_t(End)]->SourceNumber : UnsetInt32);
}

void RunPostLoadFixUps(TDocReader& Reader) {
    TDoc& Doc = Reader.Doc;
    // Has to come before lists are merged, because the deferred entries name their lists by
    // pointer and merging erases lists.
    ApplyPictureBullets(Reader);
    if (Doc.FormatId == dfDoc) ReadDocMarkers(Reader);
    // Comes after the markers have been read, so that a marker bookmark is not renamed before its
    // prefix is recognised.
    if (Reader.Flags.TargetBookmarks) RenameClashingBookmarks(Doc, *Reader.Flags.TargetBookmarks);
    RemoveShapeFields(Reader);
    // Must precede merging: paragraphs receive their styles' lists here, and the merge goes by the
    // lists it finds on paragraphs.
    FixStylesAfterLoad(Reader);
    if ((Doc.FormatId == dfRtf || Doc.FormatId == dfDoc || Doc.FormatId == dfEncrypted) && !Doc.Lists.empty() &&
        !Reader.ListsFromTable)
        MergeParagraphLists(Reader);
    FixListLevels(Doc);
    LoadLinkedPictures(Doc, !Reader.Flags.NoPrompts && !Doc.Switch(dsHeadless));
    // The original format is restored only now, because the steps above choose their work by the
    // format actually read. The shape step below already sees the restored one.
    if (Reader.Flags.RestoringSafeCopy && Reader.OrigFormat != UnsetInt32) Doc.FormatId = Reader.OrigFormat;
    ApplyNoteReferenceStyles(Reader);
    FixShapesAfterLoad(Doc, Doc.FormatId == dfRtf || Doc.FormatId == dfEncrypted);
    // Every format gets its row records matched to their cells; the rest where asked.
    FixTablesAfterLoad(Doc, Reader.WantsTableRepair);
    // The steps above may have moved or removed content, so the next user of field ranges has to
    // rebuild the index.
    Doc.SetSwitch(dsFieldIndexStale, true);
}

} // namespace qv
