// Drop caps (edit kind 86) and locked ranges (edit kind 81). A drop cap is a
// field of kind 8 around the first characters of a main-text paragraph, with an
// 8-byte record (position, lines, distance, exact line height); its characters
// get the size and raise that make them fill the dropped lines. A locked range is
// a field of kind 6 around one piece of the locked selection.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/UndoSteps.h"
#include "foundation/FontManager.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "platform/Gdi.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

bool FieldRangeOverlaps(const TField& Field, const TDocRange& Range);

namespace {

// Settings with these values keep what an existing drop cap has. The distance takes two bytes, low
// byte first, so its value for keeping is the bytes 0x00, 0x80.
constexpr uint8_t KeepByte = 0x80;
constexpr int16_t KeepDistance = -32768;

// Takes over the first four bytes of R. The exact line height in the last four starts at 0, even
// when R comes from a remembered record.
std::unique_ptr<TMemory> NewDropCapRecord(const uint8_t* R) {
    auto M = std::make_unique<TMemory>();
    M->AppendByte(R[0]);
    M->AppendByte(R[1]);
    M->AppendByte(R[2]);
    M->AppendByte(R[3]);
    M->AppendInt(0);
    return M;
}

// Inserts a new drop-cap field over (p, 0)..(p, n), after the marks already there.
TField* InsertDropCapField(TDoc& Doc, int32_t P, int32_t N, const uint8_t* Record) {
    auto Field = std::make_unique<TField>(fkDropCap);
    Field->DropCapData = NewDropCapRecord(Record);
    TDocPos Start, End;
    MakePos(P, 0, Start);
    MakePos(P, N, End);
    auto Step = TInsDelFieldOperation::Insertion(Doc, std::move(Field), Start, End);
    // The pointer is read before the step is moved away; afterwards Step is empty.
    TField* Added = Step->Field;
    TSubOperation::Perform(std::move(Step));
    return Added;
}

// Sizes F for the drop cap at (p, 0..n): the largest size whose glyphs stay below
// 95 % of the dropped lines' height. Lengths are pixels at sixteen times the
// screen resolution.
void SizeDropCap(TDoc& Doc, int32_t P, const TDocRange& Range, int32_t Lines, TCharFormat& F) {
    // Each early return leaves F as it came in, so the caller applies it without a fitted size.
    if (!FontManagerExists()) return;
    TPar* Par = Doc.Par(P);
    if (!Par) return;
    const WideString Text = Doc.GetRangeTextW(Range, 0);
    if (Text.empty()) return;
    const TCharFormat B = Doc.GetCharFormatAt(Range.Start);
    TDeviceContext Dc;
    // Measuring at sixteen times the size keeps rounding errors small compared with the glyphs.
    TSharedFont* Base = FontManager().SelectSharedFont(B.Slots.data(), HalfPointsToFontHeight(16 * B[csSize]), &Dc, false, true);
    if (!Base) return;
    int32_t BaseHeight = Base->LineHeight;
    int32_t C;
    const int32_t V = GetParFormatField(Par->ParFormat, paLineSpacing);
    const int32_t Rule = GetParFormatField(Par->ParFormat, paLineRule);
    // A multiple of single spacing, where 240 is one line: with a base height of 400 and a spacing
    // of 360, C is 400 + 400 * 120 / 240 = 600. The first line still counts with its plain height.
    if (Rule != 0 && Rule != int32_t(UnsetInt32)) {
        C = BaseHeight;
        if (V != 240 && V != int32_t(UnsetInt32)) C = BaseHeight + MulDiv(BaseHeight, V - 240, 240);
        if (C <= 0) C = 1;
    } else {
        // Here a negative spacing is an exact height in twips and a positive one a minimum. Both
        // change the first line's height as well as that of the others.
        if (V != int32_t(UnsetInt32) && V < 0) BaseHeight = TwipsToPixels(-16 * V);
        else if (V != int32_t(UnsetInt32)) BaseHeight = std::max(BaseHeight, TwipsToPixels(16 * V));
        C = BaseHeight;
    }
    // One base line plus the further lines: 400 and 600 with three lines give 1600, of which 95 %
    // is 1520.
    const int32_t Target = MulDiv(BaseHeight + C * std::max(0, Lines - 1), 95, 100);
    // Measured with the paragraph text's format where the drop cap's own leaves slots unset.
    TCharFormat Probe = F;
    CharFormatFillUnset(Probe, B);
    // Sizes are in half points, from 1 to 1000 points. F is written for each size that fits, so at
    // the first one too tall it holds the largest before it; if even the first fails, F is
    // unchanged.
    for (int32_t Size = 2; Size <= 2000; ++Size) {
        Probe[csSize] = Size;
        TSharedFont* Font = FontManager().SelectSharedFont(Probe.Slots.data(), HalfPointsToFontHeight(16 * Size), &Dc, false, true);
        if (!Font || !Font->Handle) break;
        int32_t A = 0, D = 0;
        for (char16_t Ch : Text) {
            TGlyphBox Box;
            if (!Font->Handle->GlyphBlackBox(Ch, Box)) continue;
            // A is the greatest height above the baseline and D the greatest depth below it, taken
            // over all the characters, perhaps from different ones.
            A = std::max(A, Box.OriginY);
            D = std::max(D, int32_t(Box.BlackBoxY) - Box.OriginY);
        }
        if (A + D >= Target) break;
        F[csSize] = Size;
        // Dividing by 320 takes out the factor of sixteen and turns twips into points. With a
        // target of 1520, no descender and 15 twips to the pixel: (0 - 304) * 15 / 320 gives -14.
        F[csOffset] = PixelsToTwips(D - MulDiv(Target, 20, 100)) / 320;
    }
}

} // namespace

// Removes the field and gives its characters the format of the text behind it, so that they shrink
// back into the line.
void TDoc::RemoveDropCap(TField* Field) {
    if (!FieldInDocument(Field)) return;
    TDocRange Range;
    GetFieldRange(*Field, Range);
    // Range and format are read while the field is still in the document; RemoveField comes after
    // both.
    const TCharFormat After = GetCharFormatAt(Range.End);
    RemoveField(Field);
    if (!IsRangeEmpty(Range)) FormatFont(nullptr, &Range, After, 0);
    // A caller that wants to keep the selection must set SelectionAfter after this call, as
    // RemoveSelectedDropCaps and FormatDropCaps do.
    CurrentPostActions().SelectionAfter->Clear();
}

void TDoc::RemoveSelectedDropCaps() {
    const TDocPos KeptCaret = Caret;
    TPooledFragment Kept = AcquirePooledFragment();
    Kept->AssignMemory(*Selection);
    // A copy, so the loop does not depend on the member while fields are being removed.
    const std::vector<TField*> List = SelDropCaps;
    for (auto It = List.rbegin(); It != List.rend(); ++It) RemoveDropCap(*It);
    CurrentPostActions().CaretAfter = KeptCaret;
    CurrentPostActions().SelectionAfter->AssignMemory(*Kept);
}

// Makes a drop cap in paragraph P or replaces the one there. An old one is taken out first, and
// its length, settings and format serve as the starting point for the new one.
void TDoc::MakeDropCap(int32_t P, const uint8_t* Settings, const AnsiString* FaceName) {
    TPar* Par = this->Par(P);
    if (!Par || !Settings) return;
    TDocPos Zero;
    MakePos(P, 0, Zero);
    // Read before any removal, because RemoveDropCap would replace the old drop cap's format with
    // that of the text.
    TCharFormat F = GetCharFormatAt(Zero);
    if (FaceName && !FaceName->empty() && FontManagerExists()) {
        const TRegFont* Former = FontManager().Font(F[csFont]);
        // The new face is looked up with the charset of the font it replaces.
        const int32_t Charset = Former ? int32_t(Former->Charset) : 0;
        F[csFont] = FontManager().FindOrAddFont(*FaceName, Charset, true);
    }
    uint8_t R[4];
    int32_t N = 1;
    TField* Existing = DropCapOfPar(P);
    if (Existing) {
        TDocRange Old;
        GetFieldRange(*Existing, Old);
        N = Old.End.Offset;
        // Used when the old field has no complete record: position 1, three lines, no distance.
        uint8_t Former[4] = {1, 3, 0, 0};
        if (Existing->DropCapData && Existing->DropCapData->Size >= 4) std::copy_n(Existing->DropCapData->Data, 4, Former);
        RemoveDropCap(Existing);
        // Example: a former record 2, 3, 100, 0 with settings 0x80, 4, 0x00, 0x80 gives 2, 4, 100,
        // 0, so just the line count changes.
        R[0] = Settings[0] == KeepByte ? Former[0] : Settings[0];
        R[1] = Settings[1] == KeepByte ? Former[1] : Settings[1];
        const int16_t Distance = int16_t(Settings[2] | (Settings[3] << 8));
        R[2] = Distance == KeepDistance ? Former[2] : Settings[2];
        R[3] = Distance == KeepDistance ? Former[3] : Settings[3];
    } else {
        // For a new drop cap F carries the font alone, to which SizeDropCap adds size and raise. A
        // replaced one keeps its whole former format.
        for (int S = 0; S < CharFormatSlotCount; ++S)
            if (S != csFont) F[S] = int32_t(UnsetInt32);
        std::copy_n(Settings, 4, R);
    }
    if (StoryOfPar(P) != stMain || GetParFormatField(Par->ParFormat, paTableLevel) > 0) return;
    // Any other position makes no drop cap. An existing one has been removed by now, so such a
    // setting amounts to removal.
    if (R[0] != 1 && R[0] != 2) return;
    if (!Existing) {
        const uint8_t First = Par->Text.Size > 0 ? Par->CharAt(0) : 0;
        // An empty paragraph, or one starting with a space or a control code other than 17, gets
        // no new drop cap.
        if (First <= 32 && First != 17) return;
    }
    // A former length that no longer fits falls back to one character. The drop cap must end
    // before the paragraph does, the same condition RestoreDropCap and CheckDropCapsOfPar apply.
    if (N < 1 || N >= ParLength(P)) N = 1;
    if (N >= ParLength(P)) return;
    TField* Field = InsertDropCapField(*this, P, N, R);
    TDocRange Range;
    GetFieldRange(*Field, Range);
    SizeDropCap(*this, P, Range, std::max<int32_t>(1, R[1]), F);
    FormatFont(nullptr, &Range, F, 0);
}

// Nil settings remove the drop caps in the selection, and List is then not looked at. Otherwise
// the paragraphs come from List, from the selection or from the caret, in that order of
// preference.
void TDoc::FormatDropCaps(const std::vector<TField*>* List, const uint8_t* Settings, const AnsiString* FaceName) {
    if (!Settings) {
        CollectSelectionFields(255);
        RemoveSelectedDropCaps();
        return;
    }
    const TDocPos KeptCaret = Caret;
    TPooledFragment Kept = AcquirePooledFragment();
    Kept->AssignMemory(*Selection);
    // Paragraph numbers are gathered first, since MakeDropCap removes the very fields that List
    // points to.
    std::vector<int32_t> ParList;
    if (List) {
        for (TField* F : *List)
            if (FieldInDocument(F)) {
                TDocRange R;
                GetFieldRange(*F, R);
                ParList.push_back(R.Start.Par);
            }
    } else if (HasSelection()) {
        // Just the paragraph where a range starts counts: a range from paragraph 4 to 7 gives a
        // drop cap to 4.
        for (int32_t I = 0; I < Selection->RangeCount(); ++I) ParList.push_back(Selection->GetRange(I)->Start.Par);
    } else {
        ParList.push_back(Caret.Par);
    }
    for (int32_t P : ParList) MakeDropCap(P, Settings, FaceName);
    // Set after the loop because each removal clears SelectionAfter.
    CurrentPostActions().CaretAfter = KeptCaret;
    CurrentPostActions().SelectionAfter->AssignMemory(*Kept);
}

// Takes out the drop cap that Pos lies in and remembers it for RestoreDropCap. The memory is
// cleared first, so when nothing is taken out there is nothing to restore.
void TDoc::SaveDropCap(const TDocPos& Pos) {
    RememberedDropCap.Set = false;
    TPar* Par = this->Par(Pos.Par);
    if (!Par || !(Par->Flags & pflDropCap)) return;
    TField* Drop = DropCapOfPar(Pos.Par);
    if (!Drop) return;
    TDocRange R;
    GetFieldRange(*Drop, R);
    // A position at or behind the drop cap's end leaves it in place.
    if (R.End.Par != Pos.Par || Pos.Offset >= R.End.Offset) return;
    RememberedDropCap.Set = true;
    RememberedDropCap.Par = Pos.Par;
    RememberedDropCap.EndOffset = R.End.Offset;
    // Zeroed first, so a record shorter than eight bytes leaves no remains of an earlier one.
    std::fill(std::begin(RememberedDropCap.Record), std::end(RememberedDropCap.Record), uint8_t(0));
    if (Drop->DropCapData)
        std::copy_n(Drop->DropCapData->Data, std::min<int32_t>(8, Drop->DropCapData->Size), RememberedDropCap.Record);
    // Must come before RemoveDropCap, which resets the format of these characters.
    RememberedDropCap.Format = GetParCharFormat(Pos.Par, 0);
    RemoveDropCap(Drop);
}

void TDoc::RestoreDropCap() {
    if (!RememberedDropCap.Set) return;
    // Each saved drop cap is restored at most once; it is forgotten even if the paragraph has
    // gone, left the main text or become too short.
    RememberedDropCap.Set = false;
    const int32_t P = RememberedDropCap.Par;
    if (!Par(P) || StoryOfPar(P) != stMain || RememberedDropCap.EndOffset >= ParLength(P)) return;
    TField* Field = InsertDropCapField(*this, P, RememberedDropCap.EndOffset, RememberedDropCap.Record);
    TDocRange Range;
    GetFieldRange(*Field, Range);
    // The remembered format already holds size and raise, so nothing is measured again.
    FormatFont(nullptr, &Range, RememberedDropCap.Format, 0);
}

// Removes drop caps that an edit has left in a state that is not allowed, and all but one where a
// paragraph has several.
void TDoc::CheckDropCapsOfPar(int32_t P) {
    if (!Par(P) || Fields.empty()) return;
    // Most paragraphs hold no drop-cap mark: they are passed over without
    // touching the field index.
    {
        const TPar& Own = *Pars[size_t(P)];
        const uint8_t* D = Own.Content.Data;
        bool Any = false;
        for (int32_t I = 0; I + ContentItemSize <= Own.Content.Size && !Any;) {
            // A zero byte starts an item of ContentItemSize bytes, with its code in the second
            // byte; other bytes are text and are skipped up to the next zero.
            if (D[I] != 0) {
                I += FindZeroByte(D + I, Own.Content.Size - I);
                continue;
            }
            if (IsFieldMarkCode(D[I + 1]))
                if (const TField* F = FieldOfRef(ItemValueAt(D + I))) Any = F->Kind == fkDropCap;
            I += ContentItemSize;
        }
        if (!Any) return;
    }
    std::vector<TField*> Candidates;
    TDocRange Whole;
    // The largest offset reaches past any paragraph's end, so its length is not needed.
    RangeFromOffsets(P, 0, P, 0x7FFFFFFF, Whole);
    GetFieldsInRange(Whole, Candidates);
    std::vector<TField*> DropCaps;
    for (TField* F : Candidates)
        if (F->Kind == fkDropCap && F->Range.Start.Par <= P && F->Range.End.Par >= P) DropCaps.push_back(F);
    // From last to first: an entry is compared with those before it, which have not been removed
    // yet.
    for (int32_t I = int32_t(DropCaps.size()) - 1; I >= 0; --I) {
        TField* F = DropCaps[size_t(I)];
        const TDocRange R = F->Range;
        // A drop cap must start at offset 0, stay in its paragraph, end before the paragraph does
        // and stand in the main text outside tables.
        bool Remove = R.Start.Par != R.End.Par || R.Start.Offset > 0 || R.End.Offset >= ParLength(P) ||
                      StoryOfPar(P) != stMain || GetParFormatField(Pars[size_t(P)]->ParFormat, paTableLevel) > 0;
        if (!Remove) {
            const WideString Text = GetRangeTextW(R, 0);
            // Codes up to 8 and 10 to 13 rule the drop cap out; a tab, code 9, is allowed.
            Remove = std::any_of(Text.begin(), Text.end(), [](char16_t C) { return C <= 8 || (C >= 10 && C <= 13); });
        }
        for (int32_t J = 0; J < I && !Remove; ++J) Remove = DropCaps[size_t(J)]->Range.Start.Par == R.Start.Par;
        // Just the field goes; unlike RemoveDropCap this leaves the characters' format as it is.
        if (Remove) RemoveField(F);
    }
}

// With a list it removes those fields, which unlocks them; without one it locks each range of the
// selection.
void TDoc::LockOrUnlockRanges(const std::vector<TField*>* List) {
    if (List) {
        for (auto It = List->rbegin(); It != List->rend(); ++It) RemoveField(*It);
        return;
    }
    // Done before LockedRanges is read, so that the list matches the document's present fields.
    RebuildFieldIndex();
    const std::vector<TField*> Locked = LockedRanges;
    const TDocPos KeptCaret = Caret;
    TDocPos Caret2 = KeptCaret;
    bool CaretInside = false;
    const int32_t N = Selection->RangeCount();
    // Copied out because the selection may change while fields are being inserted.
    std::vector<TDocRange> Ranges;
    for (int32_t I = 0; I < N; ++I) {
        Ranges.push_back(*Selection->GetRange(I));
        // The closed test counts a caret at either end of a range as inside it.
        if (RangeContainsPosClosed(KeptCaret, Ranges.back())) CaretInside = true;
    }
    for (int32_t I = N - 1; I >= 0; --I) {
        TDocRange R = Ranges[size_t(I)];
        // A range that takes in a paragraph mark ends before it: marks stand in
        // front of a character.
        if (!Par(R.Start.Par) || !Par(R.End.Par)) continue;
        // In a paragraph of length 12 an end at 12 becomes 11. In one of length 1 both ends become
        // 0, and the range is skipped as empty.
        R.Start.Offset = std::min(R.Start.Offset, ParLength(R.Start.Par) - 1);
        R.End.Offset = std::min(R.End.Offset, ParLength(R.End.Par) - 1);
        if (ComparePos(R.Start, R.End) >= 0) continue;
        // A range that is already locked with exactly these ends is not wrapped a second time; one
        // that merely overlaps is.
        if (std::any_of(Locked.begin(), Locked.end(), [&R](const TField* F) { return RangesEqual(F->Range, R); }))
            continue;
        WrapRangeInField(std::make_unique<TField>(fkLocked), R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
    }
    // A caret outside all the ranges moves to the start of the first; otherwise it stays where it
    // was.
    if (!CaretInside && !Ranges.empty()) Caret2 = Ranges.front().Start;
    CurrentPostActions().CaretAfter = Caret2;
    CurrentPostActions().SelectionAfter->Clear();
}

namespace {

// Parameters: the list of drop caps (may be nil), four bytes of settings (nil:
// remove), the face name (may be nil).
void FormatDropCapsKind(TEditCall& Call) {
    Call.Doc.FormatDropCaps(static_cast<const std::vector<TField*>*>(Call.RawArg(0)),
                            static_cast<const uint8_t*>(Call.RawArg(1)), static_cast<const AnsiString*>(Call.RawArg(2)));
}

// Parameter: the list of fields to unlock; nil locks the selection.
void LockOrUnlockKind(TEditCall& Call) {
    Call.Doc.LockOrUnlockRanges(static_cast<const std::vector<TField*>*>(Call.RawArg(0)));
}

} // namespace

void RegisterDropCapKinds() {
    RegisterEditKind(86, FormatDropCapsKind);
    RegisterEditKind(81, LockOrUnlockKind);
}

} // namespace qv
