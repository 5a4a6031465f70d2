#include "formats/WinWordReader.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/TableRow.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "files/PostLoadTables.h"
#include "files/ReaderRoutines.h"
#include "document/Shape.h"
#include "formats/OfficeArt.h"
#include "formats/WinWordInternal.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "platform/CodePages.h"
#include "platform/CompoundFile.h"
#include "platform/Exception.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv {

using namespace wwr;

namespace {

constexpr int32_t MaxFieldLevels = 17;
// The SHAPE field: pictures in its result stay inline.
constexpr uint8_t WordShapeFieldType = 95;
// Shape ids are looked up again 1024 lower (drawings number their shapes in
// blocks of 1024); a damaged id does not make that search long.
constexpr int WordMaxSpidRetries = 64;

struct TPiece {
    int64_t Cp = 0;
    int64_t CpEnd = 0;
    uint64_t Offset = 0;  // byte offset in the "WordDocument" stream
    bool EightBit = true;
    std::string Grpprl;   // the piece's own property modifiers
};

// The piece table of a CLX: the property lists (clxt 1) are kept for the pieces
// that name them; the piece table (clxt 2) follows. Pieces whose descriptor lies
// beyond the CLX, or whose CPs do not rise, end the table.
std::vector<TPiece> ReadPieceTable(const std::string& Clx, bool Word97) {
    std::vector<TPiece> Pieces;
    std::vector<std::string> Prcs;
    uint64_t Pos = 0;
    while (Pos < Clx.size() && uint8_t(Clx[Pos]) == 1) {
        if (Pos + 3 > Clx.size()) return Pieces;
        const uint64_t Length = Get16(Clx, Pos + 1);
        if (Pos + 3 + Length > Clx.size()) return Pieces;
        Prcs.push_back(Clx.substr(Pos + 3, Length));
        Pos += 3 + Length;
    }
    if (Pos + 5 > Clx.size() || uint8_t(Clx[Pos]) != 2) return Pieces;
    const uint64_t Lcb = Get32(Clx, Pos + 1);
    Pos += 5;
    if (Lcb < 4) return Pieces;
    const uint64_t Count = (Lcb - 4) / 12;
    const uint64_t PcdAt = Pos + 4 * (Count + 1);
    for (uint64_t I = 0; I < Count; ++I) {
        if (PcdAt + 8 * (I + 1) > Clx.size()) break;
        TPiece P;
        P.Cp = int32_t(Get32(Clx, Pos + 4 * I));
        P.CpEnd = int32_t(Get32(Clx, Pos + 4 * (I + 1)));
        if (P.Cp < 0 || P.CpEnd <= P.Cp || (!Pieces.empty() && P.Cp < Pieces.back().CpEnd)) break;
        const uint32_t Fc = Get32(Clx, PcdAt + 8 * I + 2);
        if (Fc & 0x40000000) {
            P.Offset = (Fc & ~0x40000000u) / 2;
            P.EightBit = true;
        } else {
            P.Offset = Fc;
            P.EightBit = !Word97;
        }
        const uint16_t Prm = Get16(Clx, PcdAt + 8 * I + 6);
        if (Prm & 1) {
            if ((Prm >> 1) < Prcs.size()) P.Grpprl = Prcs[Prm >> 1];
        } else if (Prm != 0 && !Word97) {
            // One Word 6 sprm with a one-byte operand.
            P.Grpprl = {char((Prm >> 1) & 0x7F), char(Prm >> 8)};
        }
        Pieces.push_back(std::move(P));
    }
    return Pieces;
}

// The deletion mark is a toggle: 1 marks deleted text, and so does 129 (the
// opposite of the style, which never marks a deletion of its own); 0 and 128
// (as the style) leave the text in.
bool IsDeletedText(int32_t Mark) { return Mark == 1 || Mark == 129; }

class TWordTextReader {
public:
    TWordTextReader(TWordFile& File, const std::vector<TPiece>& Pieces)
        : F(File), R(*File.Reader), Doc(R.Doc), Word(*File.Word), Pieces(Pieces) {
        Chpx.Read(F, false);
        Papx.Read(F, true);
        for (const TWordStyle& S : F.Styles) {
            if (!S.Paragraph || S.Index < 0) continue;
            if (StylesByIndex.size() <= size_t(S.Index)) StylesByIndex.resize(size_t(S.Index) + 1, nullptr);
            StylesByIndex[size_t(S.Index)] = &S;
        }
        Sections.Read(F);
        Emitted = DefaultCharFormat;
        Current = F.BaseChar;
        ParBaseChar = F.BaseChar;
        ClearChp(RunChp);
    }

    void ReadStory(int64_t Base, int64_t Length) {
        StoryEnd = Base + Length;
        for (size_t K = 0; K < Pieces.size(); ++K) {
            const TPiece& P = Pieces[K];
            const int64_t From = std::max(P.Cp, Base);
            const int64_t To = std::min(P.CpEnd, StoryEnd);
            if (From >= To) continue;
            const uint64_t Unit = P.EightBit ? 1 : 2;
            const uint64_t Start = P.Offset + uint64_t(From - P.Cp) * Unit;
            if (Start >= Word.size()) continue;
            // A piece that runs past the stream gives the characters it holds.
            const uint64_t Count = std::min<uint64_t>(uint64_t(To - From), (Word.size() - Start) / Unit);
            Piece = &P;
            Scale = PieceScale(P.Grpprl, F.Fib.Word97);
            RunValid = false;
            for (uint64_t I = 0; I < Count; ++I) {
                const int64_t Cp = From + int64_t(I);
                const uint64_t At = Start + I * Unit;
                if (NeedParStart) StartParagraph(Cp, K);
                if (!RunValid || !Chpx.InRun(uint32_t(At))) UpdateRun(uint32_t(At));
                CurCp = Cp;
                if (IsDeletedText(RunChp[chDeleted]) && !Sections.EndsSectionAt(Cp + 1)) {
                    SkipNoteRefsAt(Cp);
                    continue;  // deleted text of a tracked change
                }
                if (ParList == &Doc.Pars) {
                    BookmarkEventsAt(Cp);
                    StartNoteRefs(Cp);
                }
                if (P.EightBit) EightBit(uint8_t(Word[At]));
                else Wide(char16_t(Get16(Word, At)));
                if (PendingRefEnd) {
                    Flush();
                    AppendContentItem(R.CurPar->Content, icFieldEnd, PendingRefEnd->Ref());
                    PendingRefEnd = nullptr;
                }
            }
            Flush();
        }
        Flush();
    }

    // The note plexes: reference CPs (with their automatic-number flags) and the
    // CPs of the note texts in their story.
    void ReadNotePlexes() {
        const int RefPairs[2] = {fpPlcffndRef, fpPlcfendRef};
        const int TextPairs[2] = {fpPlcffndTxt, fpPlcfendTxt};
        for (int K = 0; K < 2; ++K) {
            const std::string Ref = FibBlock(F.Fib, RefPairs[K], *F.Table);
            if (Ref.size() >= 10) {
                const uint64_t Count = (Ref.size() - 4) / 6;
                for (uint64_t I = 0; I < Count; ++I) {
                    Notes[K].RefCps.push_back(int32_t(Get32(Ref, 4 * I)));
                    Notes[K].Auto.push_back(Get16(Ref, 4 * (Count + 1) + 2 * I) != 0);
                }
                Notes[K].Refs.assign(Notes[K].RefCps.size(), nullptr);
            }
            const std::string Text = FibBlock(F.Fib, TextPairs[K], *F.Table);
            for (uint64_t I = 0; I + 4 <= Text.size(); I += 4) Notes[K].TextCps.push_back(int32_t(Get32(Text, I)));
        }
    }

    // The field plexes of the stories: where each field character stands in its
    // story and, for a field's start, the field's type. The type names the field
    // whatever language its code was written in (a French "NBPAGES" is a page count).
    void ReadFieldPlexes() {
        const int Pairs[WordStoryCount] = {fpPlcfFldMom, fpPlcfFldFtn, fpPlcfFldHdr, -1,
                                           F.Fib.Word97 ? fpPlcfFldEdn : -1, F.Fib.Word97 ? fpPlcfFldTxbx : -1,
                                           F.Fib.Word97 ? fpPlcffldHdrTxbx : -1};
        for (int K = 0; K < WordStoryCount; ++K) {
            if (Pairs[K] < 0) continue;
            const std::string Plc = FibBlock(F.Fib, Pairs[K], *F.Table);
            if (Plc.size() < 4 + 4 + 2) continue;
            const uint64_t Count = (Plc.size() - 4) / 6;
            for (uint64_t I = 0; I < Count; ++I)
                FieldPlex[K].push_back({int32_t(Get32(Plc, 4 * I)), Get8(Plc, 4 * (Count + 1) + 2 * I + 1)});
            // In CP order, as a plex is written, so each field finds its entry by a
            // binary search (a damaged file's plex may not be).
            std::stable_sort(FieldPlex[K].begin(), FieldPlex[K].end(),
                             [](const auto& A, const auto& B) { return A.first < B.first; });
        }
    }

    // The type the field plex gives the field that starts at a CP of the story being
    // read; 255 when the plex has no entry there (the code's first word then decides).
    uint8_t FieldTypeAt(int64_t Cp) const {
        if (Story < 0 || Story >= WordStoryCount) return 255;
        int64_t Base = 0;
        for (int K = 0; K < Story; ++K) Base += F.Fib.Ccp[K];
        const auto& Plex = FieldPlex[Story];
        const auto It = std::lower_bound(Plex.begin(), Plex.end(), Cp - Base,
                                         [](const auto& Entry, int64_t At) { return Entry.first < At; });
        return It != Plex.end() && It->first == Cp - Base ? It->second : 255;
    }

    // The bookmark plexes and their names.
    void ReadBookmarks() {
        const std::string Starts = FibBlock(F.Fib, fpPlcfBkf, *F.Table);
        const std::string Ends = FibBlock(F.Fib, fpPlcfBkl, *F.Table);
        const std::string Names = FibBlock(F.Fib, fpSttbfBkmk, *F.Table);
        if (Starts.size() < 12 || Ends.size() < 8 || Names.size() < 2) return;
        const uint64_t Count = (Starts.size() - 4) / 8;
        const uint64_t EndCount = Ends.size() / 4 - 1;
        // The names: an extended table of UTF-16 strings, or 8-bit strings.
        uint64_t Pos = 0;
        const bool Extended = Get16(Names, 0) == 0xFFFF;
        uint64_t NameCount = 0;
        if (Extended) {
            NameCount = Get16(Names, 2);
            Pos = 6;
        } else {
            NameCount = Get16(Names, 0);
            Pos = F.Fib.Word97 ? 4 : 2;
        }
        const uint64_t Extra = F.Fib.Word97 && Names.size() >= 6 ? Get16(Names, Extended ? 4 : 2) : 0;
        for (uint64_t I = 0; I < NameCount && I < Count; ++I) {
            WideString Name;
            if (Extended) {
                if (Pos + 2 > Names.size()) break;
                const uint64_t Chars = Get16(Names, Pos);
                if (Pos + 2 + 2 * Chars > Names.size()) break;
                for (uint64_t K = 0; K < Chars; ++K) Name.push_back(char16_t(Get16(Names, Pos + 2 + 2 * K)));
                Pos += 2 + 2 * Chars + Extra;
            } else {
                if (Pos + 1 > Names.size()) break;
                const uint64_t Chars = Get8(Names, Pos);
                if (Pos + 1 + Chars > Names.size()) break;
                Name = CodePageToWide(Names.substr(Pos + 1, Chars), DefaultCodePage);
                Pos += 1 + Chars + Extra;
            }
            BookmarkNames.push_back(Name);
        }
        Bookmarks.assign(BookmarkNames.size(), nullptr);
        for (size_t I = 0; I < BookmarkNames.size(); ++I) {
            const uint64_t Ibkl = Get16(Starts, 4 * (Count + 1) + 4 * I);
            if (Ibkl >= EndCount || BookmarkNames[I].empty()) continue;  // an end index beyond the ends
            const int64_t From = int32_t(Get32(Starts, 4 * I));
            const int64_t To = int32_t(Get32(Ends, 4 * Ibkl));
            if (From < 0 || To < From || To > F.Fib.Ccp[wsMain]) continue;
            BookmarkEvents.push_back({From, false, I});
            BookmarkEvents.push_back({To, true, I});
        }
        // Ends before starts at one CP, so that a bookmark never takes in its neighbour.
        std::stable_sort(BookmarkEvents.begin(), BookmarkEvents.end(), [](const TBookmarkEvent& A, const TBookmarkEvent& B) {
            return A.Cp != B.Cp ? A.Cp < B.Cp : A.End > B.End;
        });
    }

    void BookmarkEventsAt(int64_t Cp) {
        while (NextBookmarkEvent < BookmarkEvents.size() && BookmarkEvents[NextBookmarkEvent].Cp <= Cp) {
            const TBookmarkEvent& E = BookmarkEvents[NextBookmarkEvent++];
            Flush();
            if (!E.End) {
                TField* Field = Doc.AddField(fkBookmark);
                Field->CodeText = BookmarkNames[E.Index];
                Bookmarks[E.Index] = Field;
                R.OpenFields.push_back(Field);
                AppendContentItem(R.CurPar->Content, icFieldStart, Field->Ref());
                continue;
            }
            TField* Field = Bookmarks[E.Index];
            auto Open = std::find(R.OpenFields.begin(), R.OpenFields.end(), Field);
            if (!Field || Open == R.OpenFields.end()) continue;
            R.OpenFields.erase(Open);
            TPar* Target = R.CurPar;
            if (R.CurPar->Text.Size == 0 && !HoldsFieldStart(*R.CurPar, Field) && ParList->size() > 1)
                Target = (*ParList)[ParList->size() - 2].get();
            AppendContentItem(Target->Content, icFieldEnd, Field->Ref());
        }
    }

    // A note reference at Cp: its field encloses the reference character.
    void StartNoteRefs(int64_t Cp) {
        for (int K = 0; K < 2; ++K) {
            TNotePlex& N = Notes[K];
            while (NextRef[K] < N.RefCps.size() && N.RefCps[NextRef[K]] < Cp) ++NextRef[K];
            if (NextRef[K] >= N.RefCps.size() || N.RefCps[NextRef[K]] != Cp || PendingRefEnd) continue;
            TField* Note = Doc.AddField(fkNoteRef);
            if (N.Auto[NextRef[K]]) Note->NoteFlags |= nfAutoNumbered;
            N.Refs[NextRef[K]] = Note;
            ++NextRef[K];
            Flush();
            EmitFormat(Current);
            AppendContentItem(R.CurPar->Content, icFieldStart, Note->Ref());
            PendingRefEnd = Note;
        }
    }
    void SkipNoteRefsAt(int64_t Cp) {
        for (int K = 0; K < 2; ++K)
            while (NextRef[K] < Notes[K].RefCps.size() && Notes[K].RefCps[NextRef[K]] <= Cp) ++NextRef[K];
    }

    // Reads a story's CP range into paragraphs of its own, inside a holder field
    // (a note text or a header or footer story). False when it held no text.
    bool ReadStoryPart(int64_t Base, int64_t Length, TField* Holder, std::vector<std::unique_ptr<TPar>>& Pars,
                       bool DropClosingMark = false) {
        auto First = std::make_unique<TPar>(&Doc);
        First->ParFormat = R.DefaultParFormat;
        R.CurPar = First.get();
        Pars.push_back(std::move(First));
        ParList = &Pars;
        Emitted = DefaultCharFormat;
        NeedParStart = true;
        CellCount = 0;
        LastCellPar = nullptr;
        RowStartPar = 0;
        if (Holder) AppendContentItem(R.CurPar->Content, icFieldStart, Holder->Ref());
        const size_t OpenBefore = R.OpenFields.size();
        ReadStory(Base, Length);
        Flush();
        EndOpenRow();
        // Fields the story left open end with it.
        while (!FieldLevels.empty()) {
            EndField(FieldLevels.back());
            FieldLevels.pop_back();
        }
        DroppedFieldLevels = 0;
        while (R.OpenFields.size() > OpenBefore) {
            AppendContentItem(R.CurPar->Content, icFieldEnd, R.OpenFields.back()->Ref());
            R.OpenFields.pop_back();
        }
        ParList = &Doc.Pars;
        // The story's closing paragraph mark leaves an empty paragraph behind.
        if (Pars.size() > 1 && Pars.back()->Text.Size == 0 && !HoldsFieldStart(*Pars.back(), Holder)) {
            TPar& Last = *Pars.back();
            TPar& Before = *Pars[Pars.size() - 2];
            Before.Content.Append(Last.Content.Data, Last.Content.Size);
            Pars.pop_back();
        }
        // A header story ends with a paragraph mark of its own that is not shown.
        if (DropClosingMark && Pars.size() > 1 && Pars.back()->Text.Size == 1 && Pars.back()->Text.Data[0] == tcParMark &&
            FieldStartsOf(*Pars.back()).empty() && !HasFieldEnds(*Pars.back()))
            Pars.pop_back();
        TPar& Last = *Pars.back();
        R.CurPar = &Last;
        const bool HasText = Pars.size() > 1 || Last.Text.Size > 0;
        const uint8_t End = Last.Text.Size > 0 ? Last.Text.Data[Last.Text.Size - 1] : 0;
        if (End != tcParMark) {
            SetParFormatField(Last.ParFormat, paTableLevel, 0);
            Special(tcParMark);
        }
        if (Holder) AppendContentItem(Last.Content, icFieldEnd, Holder->Ref());
        return HasText;
    }

    // The field-start items of a paragraph's content.
    static std::vector<int32_t> FieldStartsOf(const TPar& P) {
        std::vector<int32_t> Out;
        const uint8_t* D = P.Content.Data;
        const int32_t Size = P.Content.Size;
        for (int32_t I = 0; I < Size;) {
            if (D[I] != 0) {
                I += FindZeroByte(D + I, Size - I);
                continue;
            }
            if (I + ContentItemSize > Size) break;
            if (D[I + 1] == icFieldStart) Out.push_back(ItemValueAt(D + I));
            I += ContentItemSize;
        }
        return Out;
    }
    static bool HasFieldEnds(const TPar& P) {
        const uint8_t* D = P.Content.Data;
        for (int32_t I = 0; I < P.Content.Size;) {
            if (D[I] != 0) {
                I += FindZeroByte(D + I, P.Content.Size - I);
                continue;
            }
            if (I + ContentItemSize > P.Content.Size) break;
            if (D[I + 1] == icFieldEnd) return true;
            I += ContentItemSize;
        }
        return false;
    }
    static bool HoldsFieldStart(const TPar& P, const TField* Field) {
        if (!Field) return false;
        const std::vector<int32_t> Starts = FieldStartsOf(P);
        return std::find(Starts.begin(), Starts.end(), Field->Ref()) != Starts.end();
    }

    void ReadNotes() {
        const int64_t Bases[2] = {F.Fib.Ccp[wsMain],
                                  F.Fib.Ccp[wsMain] + F.Fib.Ccp[wsFootnotes] + F.Fib.Ccp[wsHeaders] + F.Fib.Ccp[wsAnnotations]};
        const int64_t Lengths[2] = {F.Fib.Ccp[wsFootnotes], F.Fib.Ccp[wsEndnotes]};
        for (int K = 0; K < 2; ++K) {
            const TNotePlex& N = Notes[K];
            for (size_t J = 0; J < N.Refs.size() && J + 1 < N.TextCps.size(); ++J) {
                TField* Ref = N.Refs[J];
                const int64_t From = std::clamp<int64_t>(N.TextCps[J], 0, Lengths[K]);
                const int64_t To = std::clamp<int64_t>(N.TextCps[J + 1], From, Lengths[K]);
                if (!Ref) continue;  // the reference was deleted text
                TField* Holder = Doc.AddField(fkNoteText);
                Holder->IsEndnote = uint8_t(K == 1);
                Holder->LinkedField = Ref;
                Ref->LinkedField = Holder;
                std::vector<std::unique_ptr<TPar>> Pars;
                Story = K == 0 ? wsFootnotes : wsEndnotes;
                ReadStoryPart(Bases[K] + From, To - From, Holder, Pars);
                Story = wsMain;
                auto& Story = R.StoryPars[K == 0 ? stFootnotes : stEndnotes];
                for (auto& P : Pars) Story.push_back(std::move(P));
            }
        }
    }

    // Headers and footers: after the separator stories, the stories of each
    // section in the order of the section's slots. The Word 97 form keeps six
    // entries of each; the Word 6 form only those its masks name, one bit per
    // story (the document's for the separators, each section's for its own).
    void ReadHeadersFooters() {
        if (F.Fib.Ccp[wsHeaders] == 0) return;
        const std::string Plc = FibBlock(F.Fib, fpPlcfHdd, *F.Table);
        std::vector<int64_t> Cps;
        for (uint64_t I = 0; I + 4 <= Plc.size(); I += 4) Cps.push_back(int32_t(Get32(Plc, I)));
        if (Cps.size() < 2) return;
        struct TStory {
            size_t Section, Slot;
            int64_t From, To;
        };
        std::vector<TStory> Stories;
        if (F.Fib.Word97) {
            for (size_t I = 6; I + 1 < Cps.size(); ++I)
                Stories.push_back({(I - 6) / 6, (I - 6) % 6, Cps[I], Cps[I + 1]});
        } else {
            size_t Entry = 0;
            for (int Bit = 0; Bit < 6; ++Bit)
                if (F.SeparatorMask & (1 << Bit)) ++Entry;
            for (size_t Section = 0; Section < Doc.Sections.size() && Entry + 1 < Cps.size(); ++Section) {
                const int32_t Mask = Sections.Count() > 0 ? Sections.OfSection(F, Section).V[10] : 0;
                for (size_t Slot = 0; Slot < 6 && Entry + 1 < Cps.size(); ++Slot) {
                    if (!(Mask & (1 << Slot))) continue;
                    Stories.push_back({Section, Slot, Cps[Entry], Cps[Entry + 1]});
                    ++Entry;
                }
            }
        }
        const int64_t Base = F.Fib.Ccp[wsMain] + F.Fib.Ccp[wsFootnotes];
        const int64_t Length = F.Fib.Ccp[wsHeaders];
        for (const TStory& S : Stories) {
            if (S.Section >= Doc.Sections.size()) break;
            const int64_t From = std::clamp<int64_t>(S.From, 0, Length);
            const int64_t To = std::clamp<int64_t>(S.To, From, Length);
            if (To - From < 1) continue;
            auto Holder = std::make_unique<TField>(fkStory);
            std::vector<std::unique_ptr<TPar>> Pars;
            Story = wsHeaders;
            const bool HasText = ReadStoryPart(Base + From, To - From, Holder.get(), Pars, true);
            Story = wsMain;
            if (!HasText) {
                ReleaseFieldsOf(Pars);
                continue;
            }
            Doc.Sections[S.Section]->HeaderFooters[S.Slot] = Holder.get();
            Doc.Fields.push_back(std::move(Holder));
            for (auto& P : Pars) R.StoryPars[stHeadersFooters].push_back(std::move(P));
        }
    }

    // Fields and shapes made inside a story that is dropped go with it.
    void ReleaseFieldsOf(const std::vector<std::unique_ptr<TPar>>& Pars) {
        for (const auto& P : Pars) {
            for (int32_t Ref : FieldStartsOf(*P))
                for (auto& Field : Doc.Fields)
                    if (Field && Field->Ref() == Ref) {
                        if (Field->Kind == fkAnchored) ReleaseShape(Field->FieldObject);
                        Field.reset();
                    }
            for (int32_t Ref : ItemsOf(*P, icShape))
                for (auto& Shape : Doc.Shapes)
                    if (Shape && Shape->Ref() == Ref) Shape.reset();
        }
        auto& Fields = Doc.Fields;
        Fields.erase(std::remove(Fields.begin(), Fields.end(), nullptr), Fields.end());
        auto& Shapes = Doc.Shapes;
        Shapes.erase(std::remove(Shapes.begin(), Shapes.end(), nullptr), Shapes.end());
    }
    void ReleaseShape(const TShape* Object) {
        for (auto& Shape : Doc.Shapes)
            if (Shape.get() == Object) Shape.reset();
    }
    static std::vector<int32_t> ItemsOf(const TPar& P, uint8_t Code) {
        std::vector<int32_t> Out;
        const uint8_t* D = P.Content.Data;
        for (int32_t I = 0; I < P.Content.Size;) {
            if (D[I] != 0) {
                I += FindZeroByte(D + I, P.Content.Size - I);
                continue;
            }
            if (I + ContentItemSize > P.Content.Size) break;
            if (D[I + 1] == Code) Out.push_back(ItemValueAt(D + I));
            I += ContentItemSize;
        }
        return Out;
    }

    // The text boxes of both text-box stories, each read into paragraphs of its
    // own before the main text, to be put in at their frames.
    void ReadTextBoxes() {
        if (!F.Fib.Word97) return;
        const int Plexes[2] = {fpPlcftxbxTxt, fpPlcfHdrtxbxTxt};
        int64_t Base = 0;
        for (int K : {wsMain, wsFootnotes, wsHeaders, wsAnnotations, wsEndnotes}) Base += F.Fib.Ccp[K];
        for (int K = 0; K < 2; ++K) {
            const int64_t Length = F.Fib.Ccp[wsTextBoxes + K];
            const std::string Plc = FibBlock(F.Fib, Plexes[K], *F.Table);
            const uint64_t Count = Plc.size() >= 4 + 26 ? (Plc.size() - 4) / 26 : 0;
            for (uint64_t J = 0; J < Count && Length > 0; ++J) {
                const int64_t From = std::clamp<int64_t>(int32_t(Get32(Plc, 4 * J)), 0, Length);
                const int64_t To = std::clamp<int64_t>(int32_t(Get32(Plc, 4 * (J + 1))), From, Length);
                std::vector<std::unique_ptr<TPar>> Pars;
                if (To > From) {
                    Story = wsTextBoxes + K;
                    if (!ReadStoryPart(Base + From, To - From, nullptr, Pars)) {
                        ReleaseFieldsOf(Pars);
                        Pars.clear();
                    }
                }
                TextBoxes[K].push_back(std::move(Pars));
            }
            Base += Length;
        }
        Story = wsMain;
        ParList = &Doc.Pars;
        R.CurPar = Doc.Pars.back().get();
        Emitted = DefaultCharFormat;
        NeedParStart = true;
    }

    // Text boxes that no frame took in are dropped with what they made.
    void DropUnusedTextBoxes() {
        for (auto& Boxes : TextBoxes)
            for (auto& Pars : Boxes) {
                ReleaseFieldsOf(Pars);
                Pars.clear();
            }
    }

    // After the main text: the last section's properties; a text that ends with a
    // section break ends with a paragraph mark instead, without an empty section.
    void FinishMainStory() {
        Flush();
        EndOpenRow();
        TDoc& D = Doc;
        if (Sections.Count() > 0) FillSection(F, *D.Sections.back(), Sections.At(F, -1));
        if (D.Pars.size() < 2 || R.CurPar->Content.Size != 0 || D.Sections.size() < 2) return;
        TPar& Before = *D.Pars[D.Pars.size() - 2];
        if (Before.Text.Size < 1 || Before.Text.Data[Before.Text.Size - 1] != tcSectionBreak ||
            !MakeParagraphMark(Before, icSectionBreak))
            return;
        D.Pars.pop_back();
        R.CurPar = &Before;
        D.Sections.pop_back();
        if (Sections.Count() > 0) FillSection(F, *D.Sections.back(), Sections.At(F, -1));
    }

private:
    TWordFile& F;
    TDocReader& R;
    TDoc& Doc;
    const std::string& Word;
    const std::vector<TPiece>& Pieces;
    const TPiece* Piece = nullptr;
    int64_t StoryEnd = 0;
    TBinTable Chpx, Papx;
    TSectionTable Sections;
    std::vector<const TWordStyle*> StylesByIndex;   // the file's paragraph styles by list index
    int64_t CurCp = 0;
    int Story = wsMain;                 // the story being read
public:
    bool Progress = false;              // the status bar follows the CPs read
private:
    TPictureScale Scale;                // of the piece being read
    std::unique_ptr<TDrawingGroup> Drawing;   // read at the first floating shape
    // The paragraphs of each text box of the two text-box stories, by number.
    std::vector<std::vector<std::unique_ptr<TPar>>> TextBoxes[2];
    std::vector<std::unique_ptr<TPar>>* ParList = &Doc.Pars;
    // Note references of the main text, by kind (0 footnotes, 1 endnotes): their
    // CPs, whether each is numbered automatically, and the fields made for them.
    struct TNotePlex {
        std::vector<int64_t> RefCps;
        std::vector<bool> Auto;
        std::vector<int64_t> TextCps;
        std::vector<TField*> Refs;
    };
    TNotePlex Notes[2];
    size_t NextRef[2] = {0, 0};
    TField* PendingRefEnd = nullptr;
    // Bookmarks of the main text: start and end events in CP order.
    struct TBookmarkEvent {
        int64_t Cp;
        bool End;
        size_t Index;
    };
    std::vector<TBookmarkEvent> BookmarkEvents;
    std::vector<WideString> BookmarkNames;
    std::vector<TField*> Bookmarks;
    size_t NextBookmarkEvent = 0;
    int32_t CellCount = 0;   // cell marks of the row being read
    bool KeepPageBreak = false;
    int32_t ParsSinceCellEnd = 0;   // paragraphs of the table ended since the last cell mark
    size_t RowStartPar = 0;         // the first paragraph of the row being read
    TPar* LastCellPar = nullptr;

    bool NeedParStart = true;
    TWordPap Pap;
    TCharFormat ParBaseChar{};   // the file's base format under the paragraph style's
    bool RunValid = false;
    TWordChp RunChp{};
    TCharFormat Current{};       // the format of the characters being read
    TCharFormat Emitted{};       // the format the paragraph's content says at its end
    std::string Pending;         // characters not yet written
    uint8_t LeadByte = 0;        // a Word 6 double-byte character's first byte
    int32_t LeadPage = 0;        // and the code page it belongs to

    // Open fields, innermost last: the code is collected until the separator
    // (or the end of a field without result) makes the field; its result is text
    // of the document.
    struct TFieldLevel {
        bool InCode = true;
        WideString Code;
        TField* Field = nullptr;
        int32_t FormData = UnsetInt32;   // where a form field's data is (its code's character 1)
        int64_t BeginCp = -1;            // the CP of its start mark
        const TPar* ResultPar = nullptr; // where its result began (after a separator)
        int32_t ResultTextSize = -1;     // and the length of that paragraph's text then
    };
    // Per story: the CP of each field character in the story and its FLD's second byte.
    std::vector<std::pair<int64_t, uint8_t>> FieldPlex[WordStoryCount];
    std::vector<TFieldLevel> FieldLevels;
    int32_t DroppedFieldLevels = 0;  // fields opened beyond the kept levels

    bool InFieldCode() const {
        for (const TFieldLevel& L : FieldLevels)
            if (L.InCode) return true;
        return false;
    }
    // The code that characters inside a field code go to: the innermost level's.
    void AppendCode(char16_t C) {
        for (auto It = FieldLevels.rbegin(); It != FieldLevels.rend(); ++It)
            if (It->InCode) {
                if (It->Code.size() < 32767) It->Code.push_back(C);
                return;
            }
    }

    // ---- Formats ------------------------------------------------------------

    // The paragraph's properties are those of the run that holds its mark.
    void StartParagraph(int64_t Cp, size_t PieceIndex) {
        NeedParStart = false;
        const bool HadOpenCells = CellCount > 0;
        uint32_t Fc = 0;
        size_t EndPiece = PieceIndex;
        if (!FindParagraphEnd(Cp, PieceIndex, &Fc, &EndPiece)) Fc = FcOf(Pieces[PieceIndex], Cp);
        const uint8_t* Props = nullptr;
        uint32_t Length = 0;
        if (Papx.Find(Fc, &Props, &Length)) {
            ParsePapx(F, Props, Length, Pap, false);
        } else {
            Pap = TWordPap{};
            ParsePapx(F, nullptr, 0, Pap, false);
        }
        const std::string& Grpprl = Pieces[EndPiece].Grpprl;
        if (!Grpprl.empty())
            ApplyPapSprms(F, reinterpret_cast<const uint8_t*>(Grpprl.data()), uint32_t(Grpprl.size()), Pap, false);
        if (HadOpenCells && !Pap.InTable) EndOpenRow();
        if (!Pap.InTable) RowStartPar = ParList->size() - 1;
        TParFormat Par = Pap.Par;
        ParFormatFillUnset(Par, DefaultParFormat);
        SetParFormatField(Par, paTableLevel, Pap.InTable ? 1 : 0);
        if (Pap.InTable) Doc.FileState.HasTables = true;
        // A paragraph that already holds a drop cap keeps its page break.
        if (KeepPageBreak) CopyParFormatField(Par, paPageBreakBefore, R.CurPar->ParFormat);
        KeepPageBreak = false;
        R.CurPar->ParFormat = Par;
        if (Pap.Ilfo == 0) R.ParsOutOfStyleList.insert(R.CurPar);
        else R.ParsOutOfStyleList.erase(R.CurPar);
        const int32_t StyleIndex = GetParFormatField(Par, paStyle);
        const TWordStyle* Style = StyleIndex >= 0 && size_t(StyleIndex) < StylesByIndex.size() ? StylesByIndex[size_t(StyleIndex)]
                                                                                             : nullptr;
        if (!Style) Style = F.Style(0);
        ParBaseChar = Style && Style->Paragraph ? Style->EffectiveChar : F.BaseChar;
        RunValid = false;
    }

    static uint32_t FcOf(const TPiece& P, int64_t Cp) {
        return uint32_t(P.Offset + uint64_t(Cp - P.Cp) * (P.EightBit ? 1 : 2));
    }

    // The FC of the next paragraph or cell mark from Cp on, in the story.
    bool FindParagraphEnd(int64_t Cp, size_t PieceIndex, uint32_t* Fc, size_t* EndPiece) const {
        for (size_t K = PieceIndex; K < Pieces.size(); ++K) {
            const TPiece& P = Pieces[K];
            const int64_t From = std::max(P.Cp, Cp);
            const int64_t To = std::min(P.CpEnd, StoryEnd);
            const uint64_t Unit = P.EightBit ? 1 : 2;
            for (int64_t C = From; C < To; ++C) {
                const uint64_t At = P.Offset + uint64_t(C - P.Cp) * Unit;
                if (At + Unit > Word.size()) break;
                const uint32_t Ch = P.EightBit ? uint8_t(Word[At]) : Get16(Word, At);
                if (Ch == 13 || Ch == 7 || (Ch == 12 && Sections.EndsSectionAt(C + 1))) {
                    *Fc = uint32_t(At);
                    *EndPiece = K;
                    return true;
                }
            }
        }
        return false;
    }

    void UpdateRun(uint32_t Fc) {
        RunValid = true;
        const uint8_t* Props = nullptr;
        uint32_t Length = 0;
        if (Chpx.Find(Fc, &Props, &Length)) ParseChpx(F, Props, Length, RunChp);
        else ClearChp(RunChp);
        if (!Piece->Grpprl.empty())
            ApplyChpSprms(F, reinterpret_cast<const uint8_t*>(Piece->Grpprl.data()), uint32_t(Piece->Grpprl.size()), RunChp);
        // A run that leaves the piece's FC range is looked up again at its end.
        TCharFormat Next = ParBaseChar;
        MergeChp(Next, RunChp);
        // A far-east run takes its far-east font where the hint asks for it.
        if (RunChp[chFontHint] == 1 && RunChp[chFarEastFont] != UnsetInt32 && RunChp[chFarEastFont] >= 0)
            Next[csFont] = RunChp[chFarEastFont];
        if (Next[csCharStyle] == UnsetInt32) Next[csCharStyle] = DefaultCharFormat[csCharStyle];
        if (!CharFormatsEqual(Next, Current)) {
            Flush();
            Current = Next;
        }
    }

    // Writes the slots of Format that differ from what the paragraph says so far.
    void EmitFormat(const TCharFormat& Format) {
        for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot) {
            const int32_t V = Format[Slot];
            if (V == UnsetInt32 || V == Emitted[Slot]) continue;
            AppendContentItem(R.CurPar->Content, uint8_t(Slot), V);
            Emitted[Slot] = V;
        }
    }

    int32_t CodePageOfFont(int32_t Font) const {
        const uint8_t Charset = FontCharset(Font);
        return Charset == SymbolCharset ? 0 : CharsetToCodePage(Charset);
    }

    // ---- Writing -------------------------------------------------------------

    void Flush() {
        if (Pending.empty()) return;
        EmitFormat(Current);
        R.CurPar->Content.Append(Pending.data(), int32_t(Pending.size()));
        R.CurPar->Text.Append(Pending.data(), int32_t(Pending.size()));
        Pending.clear();
    }

    void AppendItem(uint8_t Code, int32_t Value, uint8_t TextCode) {
        Flush();
        EmitFormat(Current);
        AppendContentItem(R.CurPar->Content, Code, Value);
        R.CurPar->Text.AppendByte(TextCode);
    }
    void Special(uint8_t Code) { AppendItem(icSpecialChar, Code, Code); }

    // A character in another font (none: the run's own): a byte up to 255, a
    // Unicode item above.
    void AppendInFont(int32_t Font, int32_t Code) {
        Flush();
        TCharFormat Format = Current;
        if (Font >= 0) Format[csFont] = Font;
        EmitFormat(Format);
        if (Code > 255) {
            AppendContentItem(R.CurPar->Content, icUnicodeChar, Code);
            R.CurPar->Text.AppendByte(tcUnicode);
            return;
        }
        const uint8_t Byte = uint8_t(Code);
        R.CurPar->Content.Append(&Byte, 1);
        R.CurPar->Text.Append(&Byte, 1);
    }

    void NewParagraph(bool Mark = true) {
        if (Mark) Special(tcParMark);
        else Flush();
        ParsSinceCellEnd = Mark && Pap.InTable ? ParsSinceCellEnd + 1 : 0;
        auto Next = std::make_unique<TPar>(&Doc);
        Next->Index = Doc.ParCount();
        Next->ParFormat = R.DefaultParFormat;
        R.CurPar = Next.get();
        ParList->push_back(std::move(Next));
        Emitted = DefaultCharFormat;
        NeedParStart = true;
        if (Progress) SetProgressPosition(int32_t(std::min<int64_t>(CurCp, INT32_MAX)));
    }

    // Makes the field of the innermost level from its code, unless an outer
    // level is still in its code (the inner field is then part of that code).
    // A field with a result takes its type from the field plex; one without a
    // separator is known by its code alone.
    void MakeField(TFieldLevel& Level, bool WithResult) {
        Level.InCode = false;
        if (InFieldCode()) return;
        Flush();
        EmitFormat(Current);
        Level.Field = CreateFieldFromCode(R, Level.Code, WithResult ? FieldTypeAt(Level.BeginCp) : 255, false);
        Level.ResultPar = R.CurPar;
        Level.ResultTextSize = R.CurPar->Text.Size;
    }

    // Ends the innermost field. At its end mark (not when its story ends with the
    // field still open) a result left empty becomes one space, so that the field
    // has something to show and to select, and the end goes where the text is.
    void EndField(TFieldLevel& Level, bool AtEndMark = false) {
        const bool NoResult = Level.InCode;
        if (AtEndMark && NoResult && FieldLevels.size() == 1 && FieldTypeAt(Level.BeginCp) == ftSymbol) {
            SymbolFieldWithoutResult(Level);
            return;
        }
        if (Level.InCode) MakeField(Level, false);
        if (!Level.Field) return;
        Flush();
        // Some programs write a check box or drop-down with a separator and an
        // empty result; it shows what its form data says, as one without a result.
        auto ResultEmpty = [&] { return R.CurPar == Level.ResultPar && R.CurPar->Text.Size == Level.ResultTextSize; };
        if (NoResult || ResultEmpty()) FormFieldResult(Level);
        if (AtEndMark && Level.Field->FieldType != ftXE && ResultEmpty()) {
            Pending += ' ';
            Flush();
        }
        TPar* Target = R.CurPar;
        if (AtEndMark && R.CurPar->Text.Size == 0 && ParList->size() > 1 && Level.Field->FieldType != ftXE)
            Target = (*ParList)[ParList->size() - 2].get();
        CloseField(Level.Field, *Target);
    }
    void CloseField(TField* Field, TPar& Target) {
        AppendContentItem(Target.Content, icFieldEnd, Field->Ref());
        auto Open = std::find(R.OpenFields.begin(), R.OpenFields.end(), Field);
        if (Open != R.OpenFields.end()) R.OpenFields.erase(Open);
    }

    // A SYMBOL field written without a result: its character in the font its code
    // names, then the run's own font again.
    void SymbolFieldWithoutResult(TFieldLevel& Level) {
        Level.InCode = false;
        Flush();
        EmitFormat(Current);
        Level.Field = CreateFieldFromCode(R, Level.Code, ftSymbol, false);
        if (!Level.Field) return;
        AnsiString FontName;
        const int32_t Code = ParseSymbolFieldCode(WideToAnsi(Level.Field->CodeText), FontName);
        // A code below 32 would be a control character of the text: the field shows
        // the one space of an empty result instead.
        if (Code >= 32) {
            const int32_t Font = !FontName.empty() && FontManagerExists()
                                     ? FontManager().FindOrAddFont(FontName, DefaultCharset, false)
                                     : -1;
            AppendInFont(Font, std::min(Code, 0xFFFF));
            EmitFormat(Current);
        } else {
            Pending += ' ';
            Flush();
        }
        CloseField(Level.Field, *R.CurPar);
    }

    // A check box or drop-down keeps what it shows in its form data, not in a
    // result: the box (crossed when ticked) or the chosen entry becomes the result,
    // so that it is drawn and printed as in the program that wrote it.
    void FormFieldResult(const TFieldLevel& Level) {
        const int32_t Type = Level.Field->FieldType;
        if ((Type != 71 && Type != 83) || Level.FormData == UnsetInt32) return;
        const TWordFormField Form = ReadFormFieldData(F, Level.FormData);
        if (!Form.Read) return;
        if (Type == 71 && Form.Kind == 1) {
            TCharFormat Format = Current;
            if (Form.BoxSize > 0) Format[csSize] = std::clamp(Form.BoxSize, 2, 3276);
            EmitFormat(Format);
            AppendContentItem(R.CurPar->Content, icUnicodeChar, Form.Checked ? 0x2612 : 0x2610);
            R.CurPar->Text.AppendByte(tcUnicode);
            EmitFormat(Current);
        } else if (Type == 83 && Form.Kind == 2) {
            for (char16_t C : Form.Entry) {
                if (C < 32) continue;
                if (C < 0x80) Pending += char(C);
                else {
                    Flush();
                    AppendItem(icUnicodeChar, C, tcUnicode);
                }
            }
            Flush();
        }
    }

    // Field marks 19 (start), 20 (separator) and 21 (end).
    bool FieldMark(uint32_t C) {
        if (C == 19) {
            if (int32_t(FieldLevels.size()) < MaxFieldLevels) FieldLevels.emplace_back().BeginCp = CurCp;
            else ++DroppedFieldLevels;
            return true;
        }
        if (C == 20) {
            if (DroppedFieldLevels == 0 && !FieldLevels.empty() && FieldLevels.back().InCode) MakeField(FieldLevels.back(), true);
            return true;
        }
        if (C == 21) {
            if (DroppedFieldLevels > 0) {
                --DroppedFieldLevels;
            } else if (!FieldLevels.empty()) {
                EndField(FieldLevels.back(), true);
                FieldLevels.pop_back();
            }
            return true;
        }
        return false;
    }

    // The control characters below 32 that both text forms share.
    void Control(uint32_t C) {
        switch (C) {
        case 7: CellMark(); break;
        case 13:
            if (!DropCap()) NewParagraph();
            break;
        case 9: Special(tcTab); break;
        case 11: Special(tcLineBreak); break;
        case 12:
            if (Sections.EndsSectionAt(CurCp + 1)) SectionBreak();
            else Special(BreaksLines() ? tcLineBreak : tcPageBreak);
            break;
        case 14: Special(BreaksLines() ? tcLineBreak : tcColumnBreak); break;
        case 30: Special(tcNoBreakHyphen); break;
        case 31: Special(tcSoftHyphen); break;
        default: break;  // objects and other marks are not read yet
        }
    }

    // A page or column break cannot stand in a table cell, nor in text bound for a
    // note, a header or a cell: there it ends only the line (files put one at the
    // start of a table's first cell to move the table to a new page).
    bool BreaksLines() const { return Pap.InTable || R.Flags.NotMainStory || R.Flags.InNote || R.Flags.InTable; }

    // A paragraph that is a dropped (or in-margin) capital of the main text: the
    // drop-cap field takes in its text, and the next paragraph's text follows in
    // the same paragraph.
    bool DropCap() {
        const int32_t Kind = Pap.Dcs == UnsetInt32 ? 0 : (Pap.Dcs & 7);
        if ((Kind != 1 && Kind != 2) || ParList != &Doc.Pars || Pap.InTable || R.Flags.NotMainStory || R.Flags.InNote ||
            R.Flags.InTable)
            return false;
        Flush();
        if (R.CurPar->Text.Size == 0) return false;
        TField* Field = Doc.AddField(fkDropCap);
        Field->DropCapData = std::make_unique<TMemory>();
        Field->DropCapData->AppendByte(uint8_t(Kind));
        Field->DropCapData->AppendByte(uint8_t((Pap.Dcs >> 3) & 0x1F));
        Field->DropCapData->AppendWord(uint16_t(Pap.DxaFromText == UnsetInt32 ? 0 : std::clamp(Pap.DxaFromText, 0, 31680)));
        int32_t LineHeight = 0;
        if (GetParFormatField(R.CurPar->ParFormat, paLineRule) == 0) {
            const int32_t Value = GetParFormatField(R.CurPar->ParFormat, paLineSpacing);
            if (Value < 0 && Value != UnsetInt32) LineHeight = -Value;
        }
        Field->DropCapData->AppendInt(LineHeight);
        InsertContentItem(R.CurPar->Content, 0, icFieldStart, Field->Ref());
        AppendContentItem(R.CurPar->Content, icFieldEnd, Field->Ref());
        NeedParStart = true;
        KeepPageBreak = true;
        return true;
    }

    // Character 7: the end of a cell, or of a row when the paragraph is the row's end.
    void CellMark() {
        const bool Nested = Pap.Itap != UnsetInt32 && Pap.Itap > 1;
        // A text box's cells are read as paragraphs: its text is put in at the
        // box's anchor, which may itself stand in a cell.
        const bool InTextBox = Story == wsTextBoxes || Story == wsHeaderTextBoxes;
        if (!Pap.InTable || R.Flags.NoTables || InTextBox) {
            if (Pap.RowEnd == 1) {
                // The row's end adds nothing, but the text after it has a paragraph
                // state of its own.
                Flush();
                NeedParStart = true;
                return;
            }
            NewParagraph();
            return;
        }
        if (Nested) return;  // the marks of nested tables are not kept
        if (Pap.RowEnd != 1) {
            // Marks past the last cell a row can hold end paragraphs in that cell:
            // the last mark of the row ends it.
            if (CellCount >= MaxCellsPerRow && LastCellPar && MakeParagraphMark(*LastCellPar, icCellEnd))
                --CellCount;
            AppendItem(icCellEnd, 0, tcCellEnd);
            LastCellPar = R.CurPar;
            ++CellCount;
            NewParagraph(false);
            return;
        }
        if (Pap.Tap.ItcMac == 0) {
            if (CellCount > 0) {
                EndOpenRow();
                return;
            }
            SetParFormatField(R.CurPar->ParFormat, paTableLevel, 0);
            NewParagraph();
            return;
        }
        Flush();
        if (R.CurPar->Text.Size > 0) {
            // Text without its cell mark gets a cell of its own (or a paragraph in
            // the last cell of a full row).
            if (CellCount < MaxCellsPerRow) {
                AppendItem(icCellEnd, 0, tcCellEnd);
                NewParagraph(false);
            } else {
                NewParagraph();
            }
        }
        EndRow(Pap.Tap);
    }

    // Writes the row end of the cells read so far into the current (empty)
    // paragraph, with the row's record built from the table properties.
    void EndRow(const TWordTap& T) {
        // Paragraphs after the last cell mark: the last one's mark ends their cell.
        if (R.CurPar->Text.Size == 0 && ParsSinceCellEnd > 0 && ParList->size() > 1 && CellCount < MaxCellsPerRow) {
            TPar& P = *(*ParList)[ParList->size() - 2];
            if (P.Text.Size > 0 && P.Text.Data[P.Text.Size - 1] == tcParMark) {
                uint8_t* Item = LastPositionItem(P);
                if (Item && Item[1] == icSpecialChar && ItemValueAt(Item) == tcParMark) {
                    Item[1] = icCellEnd;
                    Item[2] = 0;
                    P.Text.Data[P.Text.Size - 1] = tcCellEnd;
                    P.ContentChanged();
                    ++CellCount;
                }
            }
        }
        ParsSinceCellEnd = 0;
        R.CurPar->Content.Clear();
        R.CurPar->Text.Clear();
        auto Row = std::make_unique<TTableRow>();
        Row->LeftEdge = std::clamp(T.Centers[0], -31680, 31680);
        for (int32_t I = 0; I < T.ItcMac; ++I) {
            TTableCell Cell = T.Cells[size_t(I)];
            Cell.RightEdge = std::clamp(T.Centers[size_t(I) + 1], -31680, 31680);
            Row->Cells.push_back(Cell);
        }
        JoinMergedCells(T, *Row);
        // Cell edges that do not rise, or run past the widest page, come from a
        // damaged file: its cells are spread evenly instead, so that each has a width.
        bool Rising = true;
        int32_t Previous = Row->LeftEdge;
        for (const TTableCell& Cell : Row->Cells) {
            if (Cell.RightEdge <= Previous || Cell.RightEdge > 31680) Rising = false;
            Previous = Cell.RightEdge;
        }
        if (!Rising && !Row->Cells.empty()) {
            const int32_t Count = int32_t(Row->Cells.size());
            const int32_t Width = std::clamp(9360 / Count, 360, 1440);
            if (Row->LeftEdge < -1440 || Row->LeftEdge + Width * Count > 31680) Row->LeftEdge = 0;
            for (int32_t I = 0; I < Count; ++I) Row->Cells[size_t(I)].RightEdge = Row->LeftEdge + Width * (I + 1);
        }
        TTableRowFormat& Format = Row->Format;
        Format.Height = std::clamp(T.RowHeight, -31680, 31680);
        Format.Alignment = uint8_t(std::clamp(T.Jc, 0, 2));
        Format.KeepTogether = uint8_t(T.CantSplit != 0);
        Format.HeaderRow = uint8_t(T.Header != 0);
        if (T.GapHalf != UnsetInt32) Format.Paddings[0] = Format.Paddings[2] = std::clamp(T.GapHalf, 0, 31680);
        Format.Borders = {T.Borders[1], T.Borders[0], T.Borders[3], T.Borders[2], T.Borders[4], T.Borders[5]};
        SetParFormatField(R.CurPar->ParFormat, paTableLevel, 1);
        AppendContentItem(R.CurPar->Content, icRowEnd, Row->Ref());
        R.CurPar->Text.AppendByte(tcRowEnd);
        Doc.TableRows.push_back(std::move(Row));
        Doc.FileState.HasTables = true;
        CellCount = 0;
        LastCellPar = nullptr;
        NewParagraph(false);
        RowStartPar = ParList->size() - 1;
    }

    // Cells that continue a horizontal merge join the cell before them: its right
    // edge becomes theirs, and their text follows its text (a continuation cell
    // that holds nothing but its mark goes). Rows whose cell marks do not match
    // their cell count are left as they are.
    void JoinMergedCells(const TWordTap& T, TTableRow& Row) {
        if (CellCount != T.ItcMac || int32_t(Row.Cells.size()) != T.ItcMac) return;
        std::vector<size_t> Ends;   // the paragraph that ends each cell
        for (size_t I = std::min(RowStartPar, ParList->size()); I + 1 < ParList->size(); ++I) {
            const TPar& P = *(*ParList)[I];
            if (P.Text.Size > 0 && P.Text.Data[P.Text.Size - 1] == tcCellEnd) Ends.push_back(I);
        }
        if (int32_t(Ends.size()) != T.ItcMac) return;
        for (int32_t I = T.ItcMac - 1; I > 0; --I) {
            if (!T.JoinsLeft[size_t(I)]) continue;
            Row.Cells[size_t(I) - 1].RightEdge = Row.Cells[size_t(I)].RightEdge;
            Row.Cells.erase(Row.Cells.begin() + I);
            TPar& Own = *(*ParList)[Ends[size_t(I)]];
            const bool Empty = Ends[size_t(I)] == Ends[size_t(I) - 1] + 1 && Own.Text.Size == 1 &&
                               FieldStartsOf(Own).empty() && !HasFieldEnds(Own);
            if (Empty) {
                ParList->erase(ParList->begin() + std::ptrdiff_t(Ends[size_t(I)]));
                continue;
            }
            MakeParagraphMark(*(*ParList)[Ends[size_t(I) - 1]], icCellEnd);
        }
        CellCount = int32_t(Row.Cells.size());
    }

    // Cells whose row never ended (a damaged file) leave the table: their cell
    // marks become paragraph marks, so that no table is left open.
    void EndOpenRow() {
        if (CellCount == 0) return;
        Flush();
        for (size_t I = std::min(RowStartPar, ParList->size()); I < ParList->size(); ++I) {
            TPar& P = *(*ParList)[I];
            SetParFormatField(P.ParFormat, paTableLevel, 0);
            if (P.Text.Size > 0 && P.Text.Data[P.Text.Size - 1] == tcCellEnd) MakeParagraphMark(P, icCellEnd);
        }
        CellCount = 0;
        LastCellPar = nullptr;
        ParsSinceCellEnd = 0;
    }

    void SectionBreak() {
        TSection* Ended = Doc.Sections.back().get();
        AppendItem(icSectionBreak, Ended->Ref(), tcSectionBreak);
        auto Next = std::make_unique<TSection>(&Doc);
        Next->Assign(*Ended);
        Doc.Sections.push_back(std::move(Next));
        Doc.SetSwitch(dsSectionRangesStale, true);
        const int32_t Kind = BreakKindOf(Sections.At(F, CurCp + 1));
        if (Kind >= 0) Ended->SectFormat.BreakKind = uint8_t(Kind);
        FillSection(F, *Ended, Sections.At(F, CurCp));
        NewParagraph(false);
    }

    // ---- Pictures and drawing objects ----------------------------------------

    void InlinePicture() {
        std::unique_ptr<TShape> Shape = ReadInlinePicture(F, Doc, RunChp, Scale);
        if (!Shape) return;
        TShape* Added = Doc.AddShape(std::move(Shape));
        AppendItem(icShape, Added->Ref(), tcObject);
        PictureRead();
    }

    // Pictures can take long to decode: the bar moves on after each one.
    void PictureRead() {
        if (Progress) SetProgressPosition(int32_t(std::min<int64_t>(CurCp + 1, INT32_MAX)));
    }

    bool InShapeField() const {
        return !R.OpenFields.empty() && R.OpenFields.back()->FieldType == WordShapeFieldType;
    }

    // A drawing object of the Word 97 form: a picture frame with a picture, or a
    // frame that holds a text box.
    void FloatingShape() {
        if (!F.Fib.Word97) return;
        const bool Header = Story == wsHeaders;
        if (!Drawing) {
            Drawing = std::make_unique<TDrawingGroup>();
            Drawing->Read(F);
        }
        // The header plex counts its CPs from the start of the header story.
        const int64_t Cp = Header ? CurCp - F.Fib.Ccp[wsMain] - F.Fib.Ccp[wsFootnotes] : CurCp;
        TFspa Anchor;
        if (!Drawing->Anchor(Header, Cp, Anchor)) return;
        uint32_t Spid = Anchor.Spid;
        for (int Try = 0; Try < WordMaxSpidRetries; ++Try) {
            if (const TArtShape* Art = Drawing->Shape(Spid)) {
                if (Art->Type == art::ShapePictureFrame) {
                    if (std::unique_ptr<TShape> Shape = Drawing->Picture(F, Doc, *Art, Anchor, Scale)) {
                        PlaceFloating(std::move(Shape), Anchor);
                        PictureRead();
                        return;
                    }
                }
                // The text of a text box, or of any drawn shape that holds text (a
                // labelled rectangle, a callout), stands where the shape is
                // anchored; so does the text of the shapes of a group.
                if (Story == wsMain || Header) {
                    bool Spliced = Art->TextBox >= 0 && SpliceTextBox(Header, Art->TextBox);
                    for (const TArtShape* Member : Drawing->Members(Art->Spid))
                        if (Member->TextBox >= 0 && SpliceTextBox(Header, Member->TextBox)) Spliced = true;
                    if (Spliced) return;
                }
            }
            if (Spid < 1025) return;
            Spid -= 1024;
        }
    }

    void PlaceFloating(std::unique_ptr<TShape> Shape, const TFspa& A) {
        const bool Floats = (Story == wsMain || Story == wsHeaders) && !R.Flags.InNote && !InShapeField();
        TShapeProps& Props = Shape->Props;
        if (Floats) {
            // A wrap of 0 (around the object) is the square wrap of a floating shape.
            const int32_t Wrap = (A.Flags >> 5) & 0xF;
            Props.WrapKind = Wrap == 0 || Wrap > 5 ? 2 : Wrap;
            Props.WrapSide = (A.Flags >> 9) & 0xF;
            Props.StoredRect.Left = A.Left;
            Props.StoredRect.Top = A.Top;
            Props.StoredRect.Right = A.Right;
            Props.StoredRect.Bottom = A.Bottom;
            Props.SetProp(spPosRelH, (A.Flags >> 1) & 3);
            Props.SetProp(spPosRelV, (A.Flags >> 3) & 3);
            if (A.Flags & 0x4000) Props.SetProp(spBehindDocument, 1);
            if (Story == wsHeaders) Shape->StoryKind = HeaderFooterStoryKind;
        } else {
            Props.WrapKind = 0;
        }
        TShape* Added = Doc.AddShape(std::move(Shape));
        if (!Floats) {
            AppendItem(icShape, Added->Ref(), tcObject);
            return;
        }
        TField* Field = Doc.AddField(fkAnchored);
        Field->FieldObject = Added;
        Flush();
        EmitFormat(Current);
        AppendContentItem(R.CurPar->Content, icFieldStart, Field->Ref());
        AppendContentItem(R.CurPar->Content, icFieldEnd, Field->Ref());
    }

    // The paragraphs of a text box at its frame: the first joins the current
    // paragraph (which takes its format), the others follow, and the rest of the
    // anchor's paragraph goes on in a new one.
    bool SpliceTextBox(bool Header, int32_t Number) {
        auto& Boxes = TextBoxes[Header ? 1 : 0];
        if (size_t(Number) >= Boxes.size() || Boxes[size_t(Number)].empty()) return false;
        std::vector<std::unique_ptr<TPar>> Pars = std::move(Boxes[size_t(Number)]);
        Boxes[size_t(Number)].clear();
        Flush();
        const int32_t Level = GetParFormatField(R.CurPar->ParFormat, paTableLevel);
        for (auto& P : Pars) SetParFormatField(P->ParFormat, paTableLevel, Level);
        EmitFormat(DefaultCharFormat);
        TPar& First = *Pars.front();
        R.CurPar->Content.Append(First.Content.Data, First.Content.Size);
        R.CurPar->Text.Append(First.Text.Data, First.Text.Size);
        R.CurPar->ParFormat = First.ParFormat;
        for (size_t I = 1; I < Pars.size(); ++I) {
            Pars[I]->Index = Doc.ParCount();
            R.CurPar = Pars[I].get();
            ParList->push_back(std::move(Pars[I]));
        }
        NewParagraph(false);
        return true;
    }

    bool Marks(uint32_t C) {
        if (RunChp[chSpecial] == 1 && C == 40 && RunChp[chSymbol] != UnsetInt32 && !InFieldCode()) {
            // A symbol: a character of the run's symbol font.
            const uint32_t Code = uint32_t(RunChp[chSymbol]) >> 16;
            const uint32_t Low = Code >= 0xF000 && Code <= 0xF0FF ? Code & 0xFF : Code;
            if (Low >= 32) AppendInFont(-1, int32_t(Low));
            return true;
        }
        if (RunChp[chSpecial] == 1 && C == 2 && !InFieldCode()) {
            Special(tcAutoNoteNumber);  // an automatically numbered note mark
            return true;
        }
        if (RunChp[chSpecial] == 1 && C == 1 && InFieldCode() && DroppedFieldLevels == 0 && !FieldLevels.empty() &&
            FieldLevels.back().InCode) {
            FieldLevels.back().FormData = RunChp[chPicLocation];
            return true;
        }
        if (RunChp[chSpecial] == 1 && (C == 1 || C == 8) && !InFieldCode()) {
            if (C == 1) InlinePicture();
            else FloatingShape();
            return true;
        }
        if (RunChp[chSpecial] == 1 || C >= 32) {
            if (C < 32 && C != 19 && C != 20 && C != 21) return true;  // other objects are not kept
        }
        if (FieldMark(C)) return true;
        if (InFieldCode()) {
            if (C >= 32 || C == 9) AppendCode(char16_t(C));
            return true;
        }
        if (C < 32) {
            Control(C);
            return true;
        }
        return false;
    }

    // The Word 6 form keeps each byte in the character set of its font (a
    // Cyrillic face holds bytes of code page 1251); bytes of the other form's
    // compressed pieces, and of fonts of the ANSI or default set, are of the
    // user's ANSI code page. 0 when the byte needs no conversion of its own.
    int32_t Word6CodePageOfByte(uint8_t B) const {
        if (F.Fib.Word97 || B < 0x80) return 0;
        const uint8_t Charset = FontCharset(Current[csFont]);
        if (Charset == SymbolCharset) return 0;
        // A document written in an East Asian code page keeps its text in that page,
        // also in fonts that name no character set of their own.
        if (Charset == AnsiCharset || Charset == DEFAULT_CHARSET)
            return F.TextCodePage != 0 && F.TextCodePage != DefaultCodePage ? F.TextCodePage : 0;
        const int32_t Page = CharsetToCodePage(Charset);
        return Page == DefaultCodePage || !IsCodePageSupported(Page) ? 0 : Page;
    }

    // A byte of a Word 6 font of another code page: converted through its page; a
    // lead byte of a double-byte page waits for its trail byte.
    void Word6Byte(uint8_t B, int32_t Page) {
        if (IsDoubleByteCodePage(Page) && IsLeadByteOf(Page, B)) {
            LeadByte = B;
            LeadPage = Page;
            return;
        }
        std::u16string W;
        if (MultiByteToWide(Page, std::string_view(reinterpret_cast<const char*>(&B), 1), W))
            for (char16_t C : W) Wide(C);
    }

    void EightBit(uint8_t B) {
        if (LeadByte != 0) {
            const char Pair[2] = {char(LeadByte), char(B)};
            const int32_t Page = LeadPage;
            LeadByte = 0;
            // A lead byte before a control character stands alone and is dropped.
            std::u16string W;
            if (B >= 0x40 && MultiByteToWide(Page, std::string_view(Pair, 2), W)) {
                for (char16_t C : W) Wide(C);
                return;
            }
        }
        if (const int32_t Page = Word6CodePageOfByte(B)) {
            Word6Byte(B, Page);
            return;
        }
        if (B >= 0x80 && InFieldCode()) {
            std::u16string W;
            if (MultiByteToWide(DefaultCodePage, std::string_view(reinterpret_cast<const char*>(&B), 1), W) && W.size() == 1)
                AppendCode(W[0]);
            return;
        }
        if (B < 32 || !FieldLevels.empty() || RunChp[chSpecial] == 1) {
            if (Marks(B)) return;
        }
        if (B == 150 || B == 151 || B == 160) {
            Special(B == 150 ? tcEnDash : B == 151 ? tcEmDash : tcNoBreakSpace);
            return;
        }
        const int32_t Page = CodePageOfFont(Current[csFont]);
        if (B < 0x80 || Page == 0 || Page == DefaultCodePage) {
            Pending += char(B);
            return;
        }
        // A byte of the ANSI code page in a font of another one.
        std::u16string W;
        if (MultiByteToWide(DefaultCodePage, std::string_view(reinterpret_cast<const char*>(&B), 1), W) && W.size() == 1)
            Wide(W[0]);
    }

    void Wide(char16_t C) {
        if (C < 32 || !FieldLevels.empty() || RunChp[chSpecial] == 1) {
            if ((C != 9 || InFieldCode()) && Marks(C)) return;
        }
        const uint8_t Code = UnicodeToSpecialCode(C);
        if (Code != 255) {
            Special(Code);
            return;
        }
        if (C < 0x80) {
            Pending += char(C);
            return;
        }
        const int32_t Page = CodePageOfFont(Current[csFont]);
        if (Page == 0) {
            // A symbol font: its characters stand in the private-use area.
            if (C >= 0xF020 && C <= 0xF0FF) Pending += char(C & 0xFF);
            else if (C < 0x100) Pending += char(C);
            else AppendItem(icUnicodeChar, C, tcUnicode);
            return;
        }
        if (!IsDoubleByteCodePage(Page) && CodePageHasChar(Page, C)) {
            const int Byte = WideCharToSingleByte(Page, C);
            if (Byte >= 32 && Byte != 150 && Byte != 151 && Byte != 160) {
                Pending += char(Byte);
                return;
            }
        }
        // The same family in the character set that has the character.
        const int32_t Other = CodePageForChar(C, 0);
        if (Other != 0 && Other != Page && !IsDoubleByteCodePage(Other) && FontManagerExists()) {
            if (const TRegFont* Font = FontManager().Font(Current[csFont])) {
                const int32_t Index = FontManager().GetFontForCharset(Font->FaceId, CodePageToCharset(Other));
                const int Byte = WideCharToSingleByte(Other, C);
                if (Index >= 0 && Byte >= 128 && Byte != 150 && Byte != 151 && Byte != 160) {
                    AppendInFont(Index, uint8_t(Byte));
                    return;
                }
            }
        }
        AppendItem(icUnicodeChar, C, tcUnicode);
    }
};

// Everything the open routine has of the file: its buffer, then the rest block by block.
bool ReadAllBytes(TDocReader& R, std::string& Out) {
    for (;;) {
        Out.append(reinterpret_cast<const char*>(R.BufPos), size_t(R.BufEnd - R.BufPos));
        R.BufPos = R.BufEnd;
        if (R.AtEof) return true;
        if (!R.ReadNextBlock() || R.ReadFailed) return false;
    }
}

std::string ShownName(const TDocReader& R) {
    const std::string& Name = R.Options.FileName.empty() ? R.OpenedPath : R.Options.FileName;
    return std::filesystem::path(Name).filename().string();
}

} // namespace

uint32_t FindWordStream(const TCompoundFile& Storage, std::string_view Name) {
    const uint32_t Entry = Storage.Find(Name);
    if (Entry != TCompoundFile::NoEntry && Storage.Entries()[Entry].Type == TCompoundEntryType::Stream) return Entry;
    // Some writers leave the directory's tree of names broken; the streams are
    // still there, and their names tell them.
    const auto& Entries = Storage.Entries();
    for (uint32_t I = 0; I < Entries.size(); ++I) {
        if (Entries[I].Type != TCompoundEntryType::Stream || Entries[I].Name.size() != Name.size()) continue;
        bool Same = true;
        for (size_t K = 0; K < Name.size() && Same; ++K) {
            const char16_t C = Entries[I].Name[K];
            Same = (C < 0x80 ? char16_t(std::tolower(int(C))) : C) == char16_t(std::tolower(uint8_t(Name[K])));
        }
        if (Same) return I;
    }
    return TCompoundFile::NoEntry;
}

bool IsOldWinWordFile(const uint8_t* Data, size_t Size) {
    if (Size < 4) return false;
    const uint16_t Ident = uint16_t(Data[0] | (Data[1] << 8));
    const uint16_t Version = uint16_t(Data[2] | (Data[3] << 8));
    return (Ident == 0xA59B || Ident == 0xA59C || Ident == 0xA5DB) && Version > 0 && Version <= 100;
}

TWordStorageKind ClassifyWordStorage(const TCompoundFile& Storage) {
    if (Storage.HasStream("EncryptedPackage")) return TWordStorageKind::EncryptedPackage;
    const uint32_t Entry = FindWordStream(Storage, "WordDocument");
    if (Entry == TCompoundFile::NoEntry) return TWordStorageKind::None;
    try {
        const std::string Word = Storage.ReadStream(Entry);
        const uint16_t Ident = Get16(Word, 0);
        if ((Ident == WordIdent6 || Ident == WordIdent97) && Get16(Word, 2) > 100) return TWordStorageKind::WordBinary;
    } catch (const Exception&) {
    }
    return TWordStorageKind::OtherWord;
}

bool ReadWordBinary(TDocReader& R) {
    std::string Bytes;
    if (!ReadAllBytes(R, Bytes)) return false;
    if (IsOldWinWordFile(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size())) {
        R.FailReason = FormatMessage("Document \"%s\" cannot be opened because Quenvale doesn't support "
                                     "MS Word for Windows 1.x and 2.0 documents.",
                                     ShownName(R));
        return false;
    }
    try {
        const TCompoundFile Storage(std::move(Bytes));
        switch (ClassifyWordStorage(Storage)) {
        case TWordStorageKind::EncryptedPackage:
            // The loader's error names the file and gives this as the reason (one
            // message, also for window-less opens such as batch conversion).
            R.FailReason = FormatMessage("Document \"%s\" cannot be opened because it is encrypted.", ShownName(R));
            return false;
        case TWordStorageKind::None: return false;
        case TWordStorageKind::OtherWord:
            R.FailReason = FormatMessage("Document \"%s\" cannot be opened because Quenvale doesn't support this "
                                         "version of MS Word documents.",
                                         ShownName(R));
            return false;
        case TWordStorageKind::WordBinary: break;
        }
        const std::string Word = Storage.ReadStream(FindWordStream(Storage, "WordDocument"));
        const TFib Fib = ReadFib(Word);
        if (Fib.Encrypted) {
            R.FailReason = FormatMessage("Document \"%s\" cannot be opened because Quenvale doesn't support "
                                         "MS Word encrypted documents.",
                                         ShownName(R));
            return false;
        }
        std::string Table, Data;
        if (Fib.Word97) {
            Table = Storage.ReadStream(FindWordStream(Storage, Fib.WhichTable ? "1Table" : "0Table"));
            const uint32_t DataEntry = FindWordStream(Storage, "Data");
            if (DataEntry != TCompoundFile::NoEntry) Data = Storage.ReadStream(DataEntry);
        }
        TWordFile File;
        File.Reader = &R;
        File.Fib = Fib;
        File.Word = &Word;
        File.Storage = &Storage;
        File.Table = Fib.Word97 ? &Table : &Word;
        File.Data = Fib.Word97 ? (FindWordStream(Storage, "Data") != TCompoundFile::NoEntry ? &Data : nullptr) : &Word;
        std::vector<TPiece> Pieces;
        if (Fib.Word97 || Fib.Complex) {
            // The CLX is checked against its stream before anything is sized from it.
            const uint64_t FcClx = Fib.Fc[fpClx], LcbClx = Fib.Lcb[fpClx];
            if (FcClx + LcbClx > File.Table->size()) Damaged();
            Pieces = ReadPieceTable(File.Table->substr(FcClx, LcbClx), Fib.Word97);
        } else {
            // A Word 6 file saved in full: one 8-bit piece from fcMin.
            int64_t Length = 0;
            for (int K : {wsMain, wsFootnotes, wsHeaders, wsEndnotes}) Length += Fib.Ccp[K];
            if (Length > 0) {
                TPiece Whole;
                Whole.Cp = 0;
                Whole.CpEnd = Length;
                Whole.Offset = Fib.FcMin;
                Pieces.push_back(Whole);
            }
        }
        if (!FontManagerExists()) CreateSharedGraphics();
        File.BaseChar = DefaultCharFormat;
        File.BaseChar[csSize] = 20;
        File.BaseChar[csLanguage] = Fib.Lid == 0 ? DefaultCharFormat[csLanguage] : Fib.Lid <= 255 ? Fib.Lid + 1024 : Fib.Lid;
        ReadDop(File);
        ReadAssociatedStrings(File);
        ReadPropertySets(File);
        if (!Fib.Word97) File.TextCodePage = EastAsianSummaryCodePage(Storage);
        ReadFontTable(File);
        if (Fib.Word97) ReadListTables(File);
        ReadStyleSheet(File);
        R.CurPar = R.Doc.Pars.back().get();
        R.WantsTableRepair = true;
        TWordTextReader Text(File, Pieces);
        // The loader's bar counted file bytes; from here on it counts characters.
        if (R.Options.FromMemory == 0 && !ProgressSuppressed()) {
            int64_t Total = 0;
            for (int K : {wsMain, wsFootnotes, wsHeaders, wsEndnotes}) Total += std::max<int64_t>(0, Fib.Ccp[K]);
            BeginProgress(int32_t(std::min<int64_t>(Total, INT32_MAX)), FormatMessage("Loading document \"%s\" ...", ShownName(R)));
            Text.Progress = true;
        }
        Text.ReadNotePlexes();
        Text.ReadBookmarks();
        Text.ReadFieldPlexes();
        Text.ReadTextBoxes();
        Text.ReadStory(0, Fib.Ccp[wsMain]);
        Text.FinishMainStory();
        TPar* MainEnd = R.CurPar;
        if (!R.Flags.NotMainStory && !R.Flags.InNote) {
            Text.ReadNotes();
            Text.ReadHeadersFooters();
        }
        Text.DropUnusedTextBoxes();
        R.CurPar = MainEnd;
        CloseOpenFields(R);
        return true;
    } catch (const Exception&) {
        if (R.CurPar) CloseOpenFields(R);
        return false;
    }
}

} // namespace qv
