/*
 * Tests one paragraph's content stream: how it is normalised, indexed by text offset, read as
 * Unicode text, saved and checked. The stream mixes one-byte characters with seven-byte items for
 * formats, field marks, objects and special characters; formats and field marks take no place in
 * the text, while shapes and special characters take one. Most tests build a stream, hand it to
 * SetContent and then call Normalize, which rewrites the stream and derives flags and anchors from
 * it. Items name fields, shapes and sections by reference number, so these must be added to the
 * document before the stream is set.
 */
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "platform/Exception.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::ShowText;
using test::TStreamBuilder;

// GoogleTest makes a new fixture for each test, so paragraphs, fields and lists added to Doc do
// not carry over.
class ParTest : public testing::Test {
protected:
    TDoc Doc{true};

    // Leaves the stream as built, so a test decides itself when to call Normalize. Content without
    // a paragraph end is passed as Piece. A reference returned here still holds after further
    // paragraphs are added, which the list number test relies on.
    TPar& Make(const TStreamBuilder& S, TContentShape Shape = TContentShape::Paragraph) {
        TPar* P = Doc.AddPar(stMain);
        P->SetContent(S.Data(), S.Size(), Shape);
        return *P;
    }
    // Returns the raw bytes after normalising, so a comparison covers the items and their order as
    // well as the visible text.
    std::string Normalized(const std::string& Bytes, TContentShape Shape = TContentShape::Paragraph) {
        TPar* P = Doc.AddPar(stMain);
        P->SetContent(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Shape);
        P->Normalize();
        return P->Content.AsText();
    }
};

// A format item sets a value that stays in force until another item changes it, so only items that
// alter the value at the next character need to stay. Bold switched off and on again between "a"
// and "b" changes nothing, and the two letters become one run. Of several items for one slot in
// the same gap the last counts: size 30 goes, size 40 stays. Formats after the mark have no
// character to act on.
TEST_F(ParTest, NormalizeDropsRedundantFormatItems) {
    struct TCase {
        const char* Name;
        std::string In, Out;
    };
    const TCase Cases[] = {
        {"on then off", TStreamBuilder().Item(csBold, 1).Item(csBold, 0).Run("abc").Mark().Bytes(),
         TStreamBuilder().Run("abc").Mark().Bytes()},
        {"repeat of the value in force",
         TStreamBuilder().Item(csBold, 1).Run("a").Item(csBold, 1).Run("b").Mark().Bytes(),
         TStreamBuilder().Item(csBold, 1).Run("ab").Mark().Bytes()},
        {"change that only restores",
         TStreamBuilder().Item(csBold, 1).Run("a").Item(csBold, 0).Item(csBold, 1).Run("b").Mark().Bytes(),
         TStreamBuilder().Item(csBold, 1).Run("ab").Mark().Bytes()},
        {"last item per slot wins",
         TStreamBuilder().Item(csSize, 30).Item(csItalic, 1).Item(csSize, 40).Run("a").Mark().Bytes(),
         TStreamBuilder().Item(csItalic, 1).Item(csSize, 40).Run("a").Mark().Bytes()},
        {"trailing formats trimmed", TStreamBuilder().Run("a").Mark().Item(csBold, 1).Item(csItalic, 1).Bytes(),
         TStreamBuilder().Run("a").Mark().Bytes()},
    };
    for (const auto& C : Cases) EXPECT_EQ(Normalized(C.In), C.Out) << C.Name;

    // A lone format item is not trimmed: the trim stops at 7 bytes.
    const std::string Lone = TStreamBuilder().Item(csBold, 1).Bytes();
    // The lone item is exactly 7 bytes, and trimming it would leave the piece empty and lose its
    // format.
    EXPECT_EQ(Normalized(Lone, TContentShape::Piece), Lone);
}

// Reordering moves only zero-width items past one another, so no character changes its text
// offset. What changes is the nesting: in the last case the bookmark start ends up behind the
// index entry's end, and the two fields no longer overlap.
TEST_F(ParTest, NormalizeMovesFieldMarksBeforeFormatsAndOutOfOtherFields) {
    TField* Link = Doc.AddField(fkField, ftHyperlink);
    TField* Bookmark = Doc.AddField(fkBookmark);
    TField* NoteRef = Doc.AddField(fkNoteRef);
    TField* Entry = Doc.AddField(fkField, ftXE);
    const int32_t L = Link->Ref(), B = Bookmark->Ref(), N = NoteRef->Ref(), X = Entry->Ref();

    // Field marks come before the format items of the same gap.
    EXPECT_EQ(Normalized(TStreamBuilder().Run("a").Item(csItalic, 1).Item(csBold, 1).Item(icFieldStart, L)
                             .Run("b").Item(icFieldEnd, L).Mark().Bytes()),
              TStreamBuilder().Run("a").Item(icFieldStart, L).Item(csItalic, 1).Item(csBold, 1)
                  .Run("b").Item(icFieldEnd, L).Mark().Bytes());
    // A note reference opens outside a bookmark and closes outside it.
    EXPECT_EQ(Normalized(TStreamBuilder().Item(icFieldStart, B).Item(icFieldStart, N).Run("1")
                             .Item(icFieldEnd, N).Item(icFieldEnd, B).Mark().Bytes()),
              TStreamBuilder().Item(icFieldStart, N).Item(icFieldStart, B).Run("1")
                  .Item(icFieldEnd, B).Item(icFieldEnd, N).Mark().Bytes());
    // An index entry holds nothing: its end moves back to its own start.
    EXPECT_EQ(Normalized(TStreamBuilder().Run("w").Item(icFieldStart, X).Item(icFieldStart, B)
                             .Item(icFieldEnd, X).Run("z").Item(icFieldEnd, B).Mark().Bytes()),
              TStreamBuilder().Run("w").Item(icFieldStart, X).Item(icFieldEnd, X).Item(icFieldStart, B)
                  .Run("z").Item(icFieldEnd, B).Mark().Bytes());
}

TEST_F(ParTest, NormalizeAnchorsObjectsAndSetsContentFlags) {
    TShape* Picture = Doc.AddShape();
    TShape* Rule = Doc.AddShape();
    // This property is what makes the shape count as a horizontal rule, and so sets
    // pflHorizontalRule below.
    Rule->Props.SetProp(spPctHR, 1000);
    TShape* Floating = Doc.AddShape();
    TField* Anchor = Doc.AddField(fkAnchored);
    // A floating object is not in the stream itself. The anchoring field is, and leads to the
    // object through FieldObject.
    Anchor->FieldObject = Floating;
    TField* DropCap = Doc.AddField(fkDropCap);

    // Text offsets: A is 0, b 1, the picture 2, c 3, the rule 4 and the mark 5. The field marks
    // and the csOffset item take no offset, so the floating object, anchored between c and the
    // rule, also gets 4.
    TPar& P = Make(TStreamBuilder().Item(icFieldStart, DropCap->Ref()).Run("Ab").Item(icFieldEnd, DropCap->Ref())
                       .Item(icShape, Picture->Ref()).Item(csOffset, 3).Run("c").Item(icFieldStart, Anchor->Ref())
                       .Item(icFieldEnd, Anchor->Ref()).Item(icShape, Rule->Ref()).Mark());
    P.Normalize();
    // Compared for equality under the mask, so a flag set without cause fails the test just as a
    // missing one does.
    EXPECT_EQ(P.Flags & NormalizedFlagsMask,
              pflHasShapes | pflHorizontalRule | pflAnchoredObjects | pflDropCap | pflOffsetText);
    EXPECT_EQ(Picture->AnchorPar, &P);
    EXPECT_EQ(Picture->AnchorOffset, 2);
    EXPECT_EQ(Rule->AnchorOffset, 4);
    ASSERT_EQ(P.AnchoredObjects.size(), 1u);
    EXPECT_EQ(P.AnchoredObjects[0], Floating);
    EXPECT_EQ(Floating->AnchorOffset, 4);
    EXPECT_EQ(Floating->AnchorField, Anchor);
    EXPECT_TRUE(P.Flags & pflNormalized);
    EXPECT_TRUE(P.CheckInvariants());

    // A changed paragraph is normalised again; flags are recomputed, not kept.
    TStreamBuilder Plain;
    Plain.Run("x").Mark();
    // The new text holds no shapes or fields, so flags and anchored objects left over from the
    // first stream would show up below.
    P.SetContent(Plain.Data(), Plain.Size());
    P.Normalize();
    EXPECT_EQ(P.Flags & NormalizedFlagsMask, 0);
    EXPECT_TRUE(P.AnchoredObjects.empty());
}

TEST_F(ParTest, ContentIndexOfSkipsZeroWidthItemsAndClamps) {
    TPar& P = Make(TStreamBuilder().Item(csFont, 0).Item(csSize, 20).Run("x").Mark());
    // Two items of 7 bytes precede the x, so offset 0 maps to byte 14 and the mark to 15. Offsets
    // past the end give the last character, and negative ones the first.
    EXPECT_EQ(P.ContentIndexOf(0), 14);
    EXPECT_EQ(P.ContentIndexOf(1), 15);
    EXPECT_EQ(P.ContentIndexOf(5), 15);
    EXPECT_EQ(P.ContentIndexOf(-1), 14);

    TPar& Q = Make(TStreamBuilder().Run("abc").Item(csBold, 1).Run("de").Mark());
    EXPECT_EQ(Q.ContentIndexOf(2), 2);
    // Offset 3 is the d. The bold item fills bytes 3 to 9, so the answer is 10, the character
    // itself and not the format before it.
    EXPECT_EQ(Q.ContentIndexOf(3), 10);
    EXPECT_EQ(Q.ContentIndexOf(5), 12);
}

// The break stands where the paragraph mark would be, but two field marks follow it in the stream.
// A lookup that read only the last item would miss the section.
TEST_F(ParTest, SectionBreakLooksPastTrailingFieldMarks) {
    TSection* Section = Doc.AddSection(0);
    TField* F = Doc.AddField(fkBookmark);
    TPar& P = Make(TStreamBuilder().Run("end").Item(icSectionBreak, Section->Ref()).Item(icFieldStart, F->Ref())
                       .Item(icFieldEnd, F->Ref()));
    EXPECT_EQ(P.SectionBreak(), Section);
    EXPECT_EQ(ShowText(P.TextBytes()), "end<3>");
    TPar& Q = Make(TStreamBuilder().Run("end").Mark());
    EXPECT_EQ(Q.SectionBreak(), nullptr);
}

TEST_F(ParTest, UnicodeTextAndSymbolOffsets) {
    // The font table queries are the process's: the ones installed before come back.
    struct TRestoreFontQueries {
        // Saved is filled when Restore is declared, so that declaration must come before the test
        // installs its own queries. The destructor puts the old ones back even if the test leaves
        // early.
        TFontTableQueries Saved = InstalledFontTableQueries();
        ~TRestoreFontQueries() { SetFontTableQueries(Saved); }
    } Restore;
    TFontTableQueries Fonts;
    Fonts.Charset = [](int32_t Font) -> uint8_t { return Font == 7 ? SymbolCharset : AnsiCharset; };
    SetFontTableQueries(Fonts);
    TField* Symbol = Doc.AddField(fkField, ftSymbol);
    // Text offsets: "caf\xE9" takes 0 to 3, the Unicode item 4, the tab 5, then a, b and c take 6,
    // 7 and 8, and the mark 9.
    TPar& P = Make(TStreamBuilder().Run("caf\xE9").Item(icUnicodeChar, 0x263A).Item(icSpecialChar, tcTab)
                       .Item(csFont, 7).Run("a").Item(icFieldStart, Symbol->Ref()).Item(csFont, 0).Run("b")
                       .Item(icFieldEnd, Symbol->Ref()).Run("c").Mark());
    P.EnsureUnicodeText();
    EXPECT_EQ(P.Side().UnicodeText, u"caf\u00E9\u263A\tabc\x02");
    EXPECT_TRUE(P.Flags & pflUnicodeValid);
    // The Unicode item, the symbol-font "a", and "b" inside the SYMBOL field; the
    // font change inside the field takes effect after it.
    EXPECT_EQ(P.SymbolCharOffsets(), (std::vector<int32_t>{4, 6, 7}));
    SetFontTableQueries({});

    TPar& Plain = Make(TStreamBuilder().Run("plain").Mark());
    EXPECT_TRUE(Plain.SymbolCharOffsets().empty());
}

// Reading, changing and normalising a paragraph make no side record: a long
// document's paragraphs that spelling never reaches carry none.
TEST_F(ParTest, TheSideRecordIsMadeOnlyWhenSpellingOrTheUnicodeTextAsks) {
    TPar& P = Make(TStreamBuilder().Run("some plain words").Mark());
    P.Normalize();
    // Announces a change so that the second Normalize has work to do, which covers the path after
    // an edit as well as the first pass.
    P.ContentChanged();
    P.Normalize();
    EXPECT_EQ(P.SideData(), nullptr);
    P.AddSpellMark(0, 4, 0x0000FF);
    ASSERT_NE(P.SideData(), nullptr);
    ASSERT_EQ(P.SideData()->SpellMarks.size(), 1u);
    EXPECT_EQ(P.SideData()->SpellMarks[0].Key2, 4);
    // The count shares its field with other bits and has to be read through the mask.
    EXPECT_EQ(P.SideData()->SpellMarkCount & SpellMarkCountMask, 1u);

    // A new paragraph is needed here because the first one already has its record from the
    // spelling mark.
    TPar& Other = Make(TStreamBuilder().Run("more").Mark());
    Other.EnsureUnicodeText();
    ASSERT_NE(Other.SideData(), nullptr);
    EXPECT_EQ(Other.SideData()->UnicodeText, u"more\x02");
}

TEST_F(ParTest, ListNumberTextFollowsTheLevel) {
    TAutoList* List = Doc.AddList();
    List->SingleLevel = 1;
    TParFormat InList = DefaultParFormat;
    SetParFormatField(InList, paList, List->Ref());
    SetParFormatField(InList, paListLevel, 4);

    // Attaches a finished number paragraph by hand instead of running the document's numbering
    // pass, so the test covers only how the number is read back. Both paragraphs get the same
    // stored content: "1", "." and a tab.
    auto WithNumber = [&](TPar& P) {
        P.ParFormat = InList;
        P.NumberPar = std::make_unique<TPar>(&Doc);
        P.NumberPar->Flags |= pflAuxiliary;
        TStreamBuilder N;
        N.Item(icUnicodeChar, '1').Item(icUnicodeChar, '.').Item(icSpecialChar, tcTab);
        P.NumberPar->SetContent(N.Data(), N.Size(), TContentShape::Piece);
        return &P;
    };
    TPar* Item = WithNumber(Make(TStreamBuilder().Run("Item").Mark()));
    TPar* Empty = WithNumber(Make(TStreamBuilder().Mark()));
    EXPECT_TRUE(Item->IsNumbered());   // level 4 of a single-level list is its level 0
    // With the level's default follower the stored tab reads as a space, and it is dropped
    // altogether when the paragraph has no text of its own.
    EXPECT_EQ(Item->ListNumberText(), u"1. ");
    EXPECT_EQ(Empty->ListNumberText(), u"1.");

    List->Levels[0].Follow = lfNothing;
    // Only the level changed, not the stored number, yet the tab now comes through as it is: the
    // follower is looked up on each call.
    EXPECT_EQ(Item->ListNumberText(), u"1.\t");
    List->Levels[0].NumberStyle = nsFirstBullet;
    EXPECT_FALSE(Item->IsNumbered());
    // A bullet level counts as not numbered, so the text is empty although the number paragraph
    // still holds "1.".
    EXPECT_EQ(Item->ListNumberText(), u"");
}

TEST_F(ParTest, DamagedContentIsRefusedAndLeavesTheParagraph) {
    TPar& P = Make(TStreamBuilder().Run("keep").Mark());
    TStreamBuilder Bad;
    // The reference number belongs to no field of this document, which makes the stream invalid
    // although its layout is well formed.
    Bad.Run("x").Item(icFieldStart, 123456789).Mark();
    // SetContent has to reject the stream before it replaces anything: the old text and its
    // invariants must survive the exception.
    EXPECT_THROW(P.SetContent(Bad.Data(), Bad.Size()), Exception);
    EXPECT_EQ(ShowText(P.TextBytes()), "keep<2>");
    EXPECT_TRUE(P.CheckInvariants());

    // Content written behind the paragraph's back no longer matches its text.
    P.Content.AppendText("zz");
    std::string Error;
    EXPECT_FALSE(P.CheckInvariants(&Error));
}

TEST_F(ParTest, LayoutSnapshotRestoresStreamsAndFlags) {
    TPar& P = Make(TStreamBuilder().Run("before").Mark());
    P.Normalize();
    // Set by hand, without building lines, so that there is a flag to see cleared by the save and
    // brought back by the restore.
    P.Flags |= pflLinesValid;
    TParLayoutSnapshot Snapshot;
    P.SaveLayoutSnapshot(Snapshot);
    EXPECT_FALSE(P.Flags & pflLinesValid);
    TStreamBuilder Trial;
    Trial.Run("trial text").Mark();
    P.SetContent(Trial.Data(), Trial.Size());
    P.RestoreLayoutSnapshot(Snapshot);
    EXPECT_EQ(ShowText(P.TextBytes()), "before<2>");
    EXPECT_TRUE(P.Flags & pflLinesValid);
    EXPECT_TRUE(P.Flags & pflNormalized);
    // Restoring leaves the snapshot's content empty, so one snapshot serves a single restore.
    EXPECT_EQ(Snapshot.Content.Size, 0);
}

// What counts is the special character item for automatic numbers; a typed digit in the same place
// does not.
TEST_F(ParTest, HasAutoNoteNumber) {
    EXPECT_TRUE(Make(TStreamBuilder().Item(icSpecialChar, tcAutoNoteNumber).Mark()).HasAutoNoteNumber());
    EXPECT_FALSE(Make(TStreamBuilder().Run("1").Mark()).HasAutoNoteNumber());
}

} // namespace
} // namespace qv
