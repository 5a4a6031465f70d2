// The edit entry end to end: random edits through PerformEdit undo and redo byte
// for byte, a failing edit leaves the document as it was, and missing kinds refuse.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "foundation/Feedback.h"
#include "platform/Exception.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace qv {
namespace QV_FILE_NS {

using test::DumpDoc;
using test::MakeEditableDoc;
using test::TStreamBuilder;

// ---------------------------------------------------------------------------
// Kind bodies the tests install: insertion, deletion and font format built from
// the text steps, as the inserting, deleting and formatting units will.

void TestInsertAtCaret(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    // Argument 0 is the content stream and argument 1 the number of paragraph breaks in it. The
    // caller has to keep the two in step, as the count is passed on without being checked against
    // the stream here.
    const TMemory& Stream = Call.Arg<TMemory>(0);
    const int32_t Breaks = Call.Arg<int32_t>(1);
    auto Step = TInsDelOperation::Insertion(Doc, Doc.Caret, Stream.Data, Stream.Size, Breaks);
    // Perform takes over ownership of the step, so a plain pointer is kept to ask for the end
    // position afterwards. This relies on the performed step staying alive while the edit runs.
    TInsDelOperation* Raw = Step.get();
    TSubOperation::Perform(std::move(Step));
    Doc.CurrentPostActions().CaretAfter = Raw->EndPosition();
}

void TestDeleteRange(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    // Argument 0 is not read here. Callers pass null in that place and give a single range as
    // start and end.
    const TDocPos Start = Call.Arg<TDocPos>(1), End = Call.Arg<TDocPos>(2);
    TSubOperation::Perform(TInsDelOperation::Removal(Doc, Start, End));
    TDocPos After = Start;
    // The removal can take away the paragraph the range started in. With five paragraphs left and
    // a start in paragraph 5, the caret goes to the beginning of paragraph 4, the last one.
    if (After.Par >= Doc.ParCount()) MakePos(Doc.ParCount() - 1, 0, After);
    Doc.CurrentPostActions().CaretAfter = After;
}

// Takes a stretch of one paragraph out and puts it back with the format's set
// slots written in front and that slot's own items dropped.
void TestFormatRange(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    const TDocRange Range = Call.Arg<TDocRange>(1);
    const TCharFormat Format = Call.Arg<TCharFormat>(2);
    auto Removal = TInsDelOperation::Removal(Doc, Range.Start, Range.End);
    // The removed step keeps the bytes it took out in its Stream, and these are the source for the
    // rebuilt stretch below. The pointer has to be taken before the step is moved away.
    TInsDelOperation* Removed = Removal.get();
    TSubOperation::Perform(std::move(Removal));
    TMemory Stream;
    // A slot's index doubles as its item code. Slots at UnsetInt32 write nothing, so a format with
    // just bold set puts a single item in front.
    for (int S = 0; S < CharFormatSlotCount; ++S)
        if (Format[S] != UnsetInt32) AppendContentItem(Stream, uint8_t(S), Format[S]);
    const TMemory& Old = Removed->Stream;
    for (int32_t I = 0; I < Old.Size;) {
        // A zero byte opens an item of ContentItemSize bytes with its code in the second byte;
        // other bytes are text and are copied one by one. Items must be stepped over whole, or
        // their value bytes would be read as text.
        if (Old.Data[I] != 0) {
            Stream.AppendByte(Old.Data[I++]);
            continue;
        }
        const uint8_t Code = Old.Data[I + 1];
        // Items of slots the new format leaves unset are kept, as are items that are no character
        // format at all, such as field marks. An old item of a set slot would give that slot a
        // second value inside the range.
        if (!(IsCharFormatCode(Code) && Format[Code] != UnsetInt32)) Stream.Append(Old.Data + I, ContentItemSize);
        I += ContentItemSize;
    }
    // The break count is zero because the range lies within one paragraph and the stream brings no
    // paragraph end with it.
    TSubOperation::Perform(TInsDelOperation::Insertion(Doc, Range.Start, Stream.Data, Stream.Size, 0));
    // The original offsets are used again for the selection, which counts on format items taking
    // up no offset: the text between them is as long as before.
    Doc.CurrentPostActions().SelectionAfter->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par,
                                                            Range.End.Offset);
    Doc.CurrentPostActions().CaretAfter = Range.Start;
}

// Members are initialized in the order they are declared, so EngineStarted has to stay above the
// overrides. The comma expression is there to run the call as part of initialization.
struct TTestKinds {
    // The engine registers its own kinds when it starts: it starts first, so that
    // the test's kinds stand also when a test runs alone.
    bool EngineStarted = (InitDocumentEngine(), true);
    TEditKindOverride Insert{12, TestInsertAtCaret};
    TEditKindOverride Delete{16, TestDeleteRange};
    TEditKindOverride Format{2, TestFormatRange};
};

// ---------------------------------------------------------------------------
// Random documents: text runs with format items and special characters, a table
// of two rows, a section break, a bookmark, and a header paragraph.

class TRandomDocs {
public:
    // A fixed seed makes a failing round repeatable with the same standard library. The numbers
    // drawn by uniform_int_distribution may differ between library implementations.
    explicit TRandomDocs(uint32_t Seed) : Rng(Seed) {}
    std::mt19937 Rng;

    // Both bounds are included, and Lo must not be above Hi, which the distribution requires.
    // Callers clamp their bounds where a paragraph could be too short.
    int32_t Int(int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); }

    // Makes between zero and Max picks, so the result can be empty. Of ten equally likely picks
    // one is bold, one a size from 16 to 28 in steps of two, one a tab, one a space and six a
    // letter.
    void AppendText(TStreamBuilder& B, int32_t Max) {
        const int32_t N = Int(0, Max);
        for (int32_t K = 0; K < N; ++K) {
            switch (Int(0, 9)) {
            case 0: B.Item(csBold, Int(0, 1)); break;
            case 1: B.Item(csSize, 16 + 2 * Int(0, 6)); break;
            case 2: B.Item(icSpecialChar, tcTab); break;
            case 3: B.Run(" "); break;
            default: B.Run(std::string(1, char('a' + Int(0, 25)))); break;
            }
        }
    }

    std::unique_ptr<TDoc> Build() {
        auto Doc = MakeEditableDoc();
        const int32_t Count = Int(4, 9);
        // The table goes in front of a body paragraph other than the first, so it has ordinary
        // paragraphs on both sides.
        const int32_t TableAt = Int(1, Count - 1);
        for (int32_t I = 0; I < Count; ++I) {
            if (I == TableAt) AddTable(*Doc);
            TStreamBuilder B;
            AppendText(B, 12);
            if (I == 0 && Int(0, 1)) {
                // The field is added to the document first because both marks carry its reference,
                // which is how a start and an end are matched.
                TField* Mark = Doc->AddField(fkBookmark);
                B.Item(icFieldStart, Mark->Ref()).Run("mark").Item(icFieldEnd, Mark->Ref());
            }
            // The next to last body paragraph ends in a section break instead of a mark, which
            // leaves the last one to follow the break. With four body paragraphs this is the one
            // at index 2.
            if (I == Count - 2) {
                TSection* S = Doc->AddSection(0);
                B.Item(icSectionBreak, S->Ref());
            } else {
                B.Mark();
            }
            Add(*Doc, stMain, B, I == 0);
        }
        TStreamBuilder Header;
        AppendText(Header, 6);
        Header.Mark();
        // The header story gets one paragraph, so edits that choose this story have something to
        // work on.
        Add(*Doc, stHeadersFooters, Header, false);
        return Doc;
    }

    void Add(TDoc& Doc, int32_t Story, const TStreamBuilder& B, bool First, int32_t TableLevel = 0) {
        // The new document already has paragraph 0, so the first body paragraph fills that one
        // instead of adding another.
        TPar* P = First ? Doc.Pars[0].get() : Doc.AddPar(Story);
        SetParFormatField(P->ParFormat, paTableLevel, TableLevel);
        P->SetContent(B.Data(), B.Size());
    }

    void AddTable(TDoc& Doc) {
        // Each row is two cell paragraphs ending in icCellEnd and one paragraph holding the row
        // end, which refers to the row's record. A table therefore adds six paragraphs, all at
        // table level 1.
        for (int32_t Row = 0; Row < 2; ++Row) {
            TTableRow* Record = Doc.AddTableRow();
            for (int32_t Cell = 0; Cell < 2; ++Cell) {
                TStreamBuilder B;
                AppendText(B, 5);
                B.Item(icCellEnd, 0);
                Add(Doc, stMain, B, false, 1);
                Record->Cells.push_back(TTableCell{1440 * (Cell + 1)});
            }
            TStreamBuilder End;
            End.Item(icRowEnd, Record->Ref());
            Add(Doc, stMain, End, false, 1);
        }
    }

    // A random position in the story of paragraph P, before its paragraph end.
    TDocPos PosIn(TDoc& Doc, int32_t P) {
        TDocPos Pos;
        // The length counts the paragraph end as one position. A length of 5 gives offsets 0 to 4,
        // with 4 just in front of the end; the max keeps a length of 0 from asking for the range 0
        // to -1.
        MakePos(P, Int(0, std::max(0, Doc.ParLength(P) - 1)), Pos);
        return Pos;
    }

    void RandomEdit(TDoc& Doc) {
        // About one edit in six goes to the header story. Of the edits, four in ten insert, four
        // in ten delete and two in ten format.
        const int32_t Story = Int(0, 5) == 0 ? stHeadersFooters : stMain;
        const int32_t First = Doc.FirstParOfStory(Story), Last = Doc.LastParOfStory(Story);
        if (Last < First) return;
        const int32_t Choice = Int(0, 9);
        if (Choice < 4) {
            const TDocPos At = PosIn(Doc, Int(First, Last));
            Doc.MoveCaretTo(At.Par, At.Offset, 0, 0);
            TStreamBuilder B;
            int32_t Breaks = 0;
            if (Int(0, 4) == 0) {
                // A new bookmark around the text, sometimes an empty one.
                TField* Mark = Doc.AddField(fkBookmark);
                B.Item(icFieldStart, Mark->Ref());
                AppendText(B, 3);
                B.Item(icFieldEnd, Mark->Ref());
            }
            AppendText(B, 6);
            if (Int(0, 2) == 0) {
                B.Mark();
                // The mark is followed either by a full record with its own paragraph format or by
                // the single StreamParEnd byte, so both ways of ending a paragraph in a stream get
                // exercised.
                if (Int(0, 1)) {
                    TParFormat F = DefaultParFormat;
                    SetParFormatField(F, paAlignment, Int(0, 3));
                    AppendParEndRecord(B.M, F);
                } else {
                    B.Byte(StreamParEnd);
                }
                ++Breaks;
                AppendText(B, 4);
            }
            // All the random parts above can come out empty, and this makes sure there is
            // something to insert.
            if (B.Size() == 0) B.Run("x");
            Doc.PerformEdit(12, {&B.M, &Breaks, nullptr});
        } else if (Choice < 8) {
            TDocPos A = PosIn(Doc, Int(First, Last));
            // The end is drawn from the start's paragraph or up to three after it, so only two
            // positions in the same paragraph can be out of order and need swapping.
            TDocPos B = PosIn(Doc, Int(A.Par, std::min(Last, A.Par + 3)));
            if (B.Par == A.Par && B.Offset < A.Offset) std::swap(A, B);
            if (A.Par == B.Par && A.Offset == B.Offset) return;
            Doc.PerformEdit(16, {nullptr, &A, &B, nullptr});
        } else {
            const int32_t P = Int(First, Last);
            const int32_t L = Doc.ParLength(P);
            // A length of 1 is just the paragraph end, with no character to format.
            if (L < 2) return;
            // The range holds at least one character and stops short of the paragraph end. For a
            // length of 5, S is 0 to 3 and E runs from S + 1 to 4.
            const int32_t S = Int(0, L - 2), E = Int(S + 1, L - 1);
            TDocRange R;
            RangeFromOffsets(P, S, P, E, R);
            TCharFormat F = ClearCharFormat;
            F[Int(0, 1) ? csBold : csItalic] = Int(0, 1);
            uint8_t Flags = 0;
            Doc.PerformEdit(2, {nullptr, &R, &F, &Flags});
        }
    }
};

// Edits through the real kinds of inserting, deleting and typing: runs of typed
// characters, typing over a selection, streams at the caret, single and
// multi-range deletions, and replacements.
void RealRandomEdit(TRandomDocs& R, TDoc& Doc) {
    const int32_t Story = R.Int(0, 5) == 0 ? stHeadersFooters : stMain;
    const int32_t First = Doc.FirstParOfStory(Story), Last = Doc.LastParOfStory(Story);
    if (Last < First) return;
    auto RandomRange = [&](TDocPos& A, TDocPos& B) {
        A = R.PosIn(Doc, R.Int(First, Last));
        B = R.PosIn(Doc, R.Int(A.Par, std::min(Last, A.Par + 2)));
        if (B.Par == A.Par && B.Offset < A.Offset) std::swap(A, B);
        // One range in four is stretched over the end of its last paragraph, so that deletions and
        // replacements also have to join paragraphs or remove whole ones. Empty ranges are not
        // filtered out here.
        if (R.Int(0, 3) == 0) B.Offset = Doc.ParLength(B.Par);   // through the mark
    };
    int32_t Flags = 0;
    switch (R.Int(0, 9)) {
    case 0:
    case 1:
    case 2: {
        // A typing run: characters one by one at the caret.
        const TDocPos At = R.PosIn(Doc, R.Int(First, Last));
        Doc.MoveCaretTo(At.Par, At.Offset, 0, 0);
        // A selection left by an earlier edit would be replaced by the first character, which is
        // the case tested separately below.
        Doc.ClearSelection(0);
        const int32_t Count = R.Int(1, 6);
        // The caret is placed once. Later characters go wherever the edit before left it, so a
        // wrong caret after one edit shows up in the text of the next.
        for (int32_t K = 0; K < Count; ++K) {
            const int32_t Kind = R.Int(0, 12);
            AnsiString Text = Kind == 0 ? "\r" : Kind == 1 ? "\t" : Kind == 2 ? " " : std::string(1, char('a' + R.Int(0, 25)));
            Doc.PerformEdit(13, {&Text, &Flags});
        }
        break;
    }
    case 3: {
        // Typing over a selection.
        TDocPos A, B;
        RandomRange(A, B);
        Doc.SelectRange(A.Par, A.Offset, B.Par, B.Offset, 0);
        AnsiString Text = R.Int(0, 2) == 0 ? "x\ry" : "xy";
        Doc.PerformEdit(13, {&Text, &Flags});
        break;
    }
    case 4:
    case 5: {
        TDocPos A, B;
        RandomRange(A, B);
        // Half of these deletions pass the flag and half leave it at zero, so both paths are
        // covered.
        if (R.Int(0, 1)) Flags = dfAllowFinalMark;
        Doc.PerformEdit(16, {nullptr, &A, &B, &Flags});
        break;
    }
    case 6: {
        // Several ranges at once.
        TPooledFragment Ranges(AcquireFragment());
        // The ranges are drawn independently of each other, so they may overlap, repeat or come in
        // any order.
        const int32_t Count = R.Int(2, 3);
        Ranges->SetRangeCount(Count);
        for (int32_t K = 0; K < Count; ++K) {
            TDocPos A, B;
            RandomRange(A, B);
            MakeRange(A, B, *Ranges->GetRange(K));
        }
        // With a fragment in argument 0 the ranges come from there, and the start and end
        // arguments are filled with a default position.
        TDocPos None;
        Doc.PerformEdit(16, {Ranges.get(), &None, &None, &Flags});
        break;
    }
    case 7: {
        TDocPos A, B;
        RandomRange(A, B);
        AnsiString Text = R.Int(0, 1) ? "new" : "one\rtwo";
        Doc.PerformEdit(17, {&A, &B, &Text, &Flags});
        break;
    }
    default: {
        const TDocPos At = R.PosIn(Doc, R.Int(First, Last));
        Doc.MoveCaretTo(At.Par, At.Offset, 0, 0);
        Doc.ClearSelection(0);
        TStreamBuilder B;
        int32_t Breaks = 0;
        R.AppendText(B, 6);
        if (R.Int(0, 2) == 0) {
            B.Mark().Byte(StreamParEnd);
            ++Breaks;
            R.AppendText(B, 4);
        }
        if (B.Size() == 0) B.Run("x");
        Doc.PerformEdit(12, {&B.M, &Breaks, &Flags});
        break;
    }
    }
}

// Every field's start mark comes before its end mark.
void ExpectFieldMarksInOrder(const TDoc& Doc) {
    // References are never taken out again, so this checks that a start comes first, not that it
    // has an end. The set is shared by all paragraphs because a field can start in one and end in
    // another.
    std::set<int32_t> Open;
    for (const auto& P : Doc.Pars)
        for (int32_t I = 0; I < P->Content.Size;) {
            if (P->Content.Data[I] != 0) {
                ++I;
                continue;
            }
            const uint8_t Code = P->Content.Data[I + 1];
            const int32_t Value = ItemValueAt(P->Content.Data + I);
            if (Code == icFieldStart) Open.insert(Value);
            ASSERT_FALSE(Code == icFieldEnd && !Open.count(Value)) << "a field ends before it starts";
            I += ContentItemSize;
        }
}

void ExpectParagraphsWhole(const TDoc& Doc) {
    for (int32_t I = 0; I < Doc.ParCount(); ++I) {
        std::string Error;
        ASSERT_TRUE(Doc.Pars[size_t(I)]->CheckInvariants(&Error)) << "paragraph " << I << ": " << Error;
    }
}

// A field index kept current edit by edit must equal a full rebuild.
void ExpectFieldIndexCurrent(TDoc& Doc) {
    // An index marked stale makes no promise about its ranges, so there is nothing to compare.
    if (Doc.Switch(dsFieldIndexStale)) return;
    std::vector<std::pair<TField*, TDocRange>> Kept;
    // The ranges are copied out because the rebuild writes new ones into the same fields.
    for (const auto& F : Doc.Fields) Kept.emplace_back(F.get(), F->Range);
    // Setting the switch by hand forces a real rebuild of an index that counts as current. Later
    // edits then start from the rebuilt index.
    Doc.SetSwitch(dsFieldIndexStale, true);
    Doc.RebuildFieldIndex();
    for (const auto& [F, R] : Kept) {
        ASSERT_TRUE(RangesEqual(F->Range, R)) << "field kept at " << R.Start.Par << ":" << R.Start.Offset << ".."
                                               << R.End.Par << ":" << R.End.Offset << ", rebuilt at "
                                               << F->Range.Start.Par << ":" << F->Range.Start.Offset << ".."
                                               << F->Range.End.Par << ":" << F->Range.End.Offset;
    }
}

TEST(EditEntry, RandomEditsUndoAndRedoByteForByte) {
    // The engine's own insertion, deletion and font format (kinds 12, 16 and 2).
    InitDocumentEngine();
    TRandomDocs Random(20261214);
    int32_t Committed = 0;
    for (int32_t Round = 0; Round < 20; ++Round) {
        auto Doc = Random.Build();
        const std::string Start = DumpDoc(*Doc);
        for (int32_t K = 0; K < 300; ++K) {
            Random.RandomEdit(*Doc);
            ASSERT_EQ(CriticalChangeDepth(), 0);
            // The checks that walk the whole document run on a sample of the edits to keep the
            // test quick: here 12 times a round, and the field index 60 times.
            if (K % 25 == 0) ExpectParagraphsWhole(*Doc);
            if (K % 5 == 0) ExpectFieldIndexCurrent(*Doc);
        }
        ExpectParagraphsWhole(*Doc);
        Committed += int32_t(Doc->UndoList.size());
        const std::string End = DumpDoc(*Doc);
        // Without a difference the undo comparison below would pass even if no edit had done
        // anything.
        ASSERT_NE(End, Start);
        Doc->UndoAll();
        ASSERT_EQ(DumpDoc(*Doc), Start) << "round " << Round;
        EXPECT_FALSE(Doc->Modified);
        Doc->RedoAll();
        ASSERT_EQ(DumpDoc(*Doc), End) << "round " << Round;
        EXPECT_TRUE(Doc->Modified);
        // Single steps back and forth land on the same states.
        Doc->Undo(true);
        Doc->Redo();
        ASSERT_EQ(DumpDoc(*Doc), End);
    }
    // Twenty rounds of 300 make 6000 tries, some of which return without an edit. The lower bound
    // catches a generator or an engine that quietly stops committing.
    EXPECT_GT(Committed, 4000);
}

TEST(EditEntry, RandomTypingDeletingAndReplacingUndoAndRedoByteForByte) {
    TRandomDocs Random(20261215);
    int32_t Committed = 0;
    for (int32_t Round = 0; Round < 20; ++Round) {
        auto Doc = Random.Build();
        const std::string Start = DumpDoc(*Doc);
        for (int32_t K = 0; K < 150; ++K) {
            RealRandomEdit(Random, *Doc);
            ExpectFieldMarksInOrder(*Doc);
            ASSERT_EQ(CriticalChangeDepth(), 0);
            if (K % 15 == 0) ExpectParagraphsWhole(*Doc);
            if (K % 5 == 0) ExpectFieldIndexCurrent(*Doc);
        }
        ExpectParagraphsWhole(*Doc);
        Committed += int32_t(Doc->UndoList.size());
        const std::string End = DumpDoc(*Doc);
        Doc->UndoAll();
        ASSERT_EQ(DumpDoc(*Doc), Start) << "round " << Round;
        Doc->RedoAll();
        ASSERT_EQ(DumpDoc(*Doc), End) << "round " << Round;
        Doc->Undo(true);
        Doc->Redo();
        ASSERT_EQ(DumpDoc(*Doc), End);
    }
    EXPECT_GT(Committed, 1000);
}

TEST(EditEntry, ExceptionInsideAnEditLeavesTheDocumentAsItWas) {
    auto Doc = MakeEditableDoc();
    test::SetParContent(*Doc, 0, test::TextPar("first"));
    test::SetParContent(*Doc, 1, test::TextPar("second"));
    const std::string Before = DumpDoc(*Doc);
    TEditKindOverride Failing(16, [](TEditCall& Call) {
        // The removal runs from inside the first paragraph into the second, so the rollback has to
        // restore a paragraph join as well as text.
        TDoc& Doc = Call.Doc;
        TDocPos A, B;
        MakePos(0, 2, A);
        MakePos(1, 3, B);
        TSubOperation::Perform(TInsDelOperation::Removal(Doc, A, B));
        // A nested edit commits its own operation before the failure.
        TMemory Text;
        Text.AppendText("zz");
        int32_t Breaks = 0;
        TEditKindOverride Insert(12, TestInsertAtCaret);
        Doc.PerformEdit(12, {&Text, &Breaks, nullptr});
        throw Exception("disk full");
    });
    // The failing body reads none of its arguments, so a single null is enough.
    EXPECT_THROW(Doc->PerformEdit(16, {nullptr}), Exception);
    EXPECT_EQ(DumpDoc(*Doc), Before);
    EXPECT_EQ(CriticalChangeDepth(), 0);
    EXPECT_EQ(DocOfFailedChange(), nullptr);
    // The nested insertion was complete when the exception came, yet it must not stay behind as an
    // entry of its own.
    EXPECT_TRUE(Doc->UndoList.empty());
    EXPECT_EQ(Doc->UndoIndex, -1);
    // The bookkeeping of the running edit has to be unwound along with the content, so the switch
    // and the operation stack are checked too.
    EXPECT_FALSE(Doc->Switch(dsEditRunning));
    EXPECT_TRUE(Doc->OperationStack.empty());
}

TEST(EditEntry, KindsWithoutTheirUnitRefuseBeforeChangingAnything) {
    auto Doc = MakeEditableDoc();
    test::SetParContent(*Doc, 0, test::TextPar("text"));
    const std::string Before = DumpDoc(*Doc);
    // A null body makes the kind unavailable whether or not the engine has registered one for it.
    TEditKindOverride Unfilled(64, nullptr);
    ASSERT_FALSE(EditKindAvailable(64));
    try {
        Doc->PerformEdit(64, {nullptr});
        FAIL() << "an unfilled kind must not succeed";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "The edit \"MergeCells\" is not available.");
    }
    EXPECT_EQ(DumpDoc(*Doc), Before);
    EXPECT_EQ(CriticalChangeDepth(), 0);
    EXPECT_TRUE(Doc->UndoList.empty());
    // Kinds above 86 record nothing.
    Doc->PerformEdit(200, {nullptr});
    // Unlike kind 64, this call has to return normally while leaving no trace in the history.
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    EXPECT_TRUE(Doc->UndoList.empty());
}

TEST(EditEntry, NamesCommitsAndHeadlessDocuments) {
    TTestKinds Kinds;
    auto Doc = MakeEditableDoc();
    test::SetParContent(*Doc, 0, test::TextPar("hello world"));
    TDocPos A, B;
    MakePos(0, 0, A);
    // "hello " is six characters, so offsets 0 to 6 leave "world". In the expected text the
    // paragraph mark, byte 2, shows as <2>.
    MakePos(0, 6, B);
    Doc->PerformEdit(16, {nullptr, &A, &B, nullptr});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    ASSERT_EQ(Doc->UndoList.size(), 1u);
    EXPECT_STREQ(OperationName(Doc->UndoList[0]->NameIndex), "delete text");
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(test::DocText(*Doc), "world<2>|");

    // A chained edit takes the name it is given and is undone with the one before.
    TDocRange R;
    RangeFromOffsets(0, 0, 0, 2, R);
    TCharFormat F = ClearCharFormat;
    F[csBold] = 1;
    uint8_t Flags = 0;
    Doc->NextOperationName = 20;
    Doc->PerformChainedEdit(2, {nullptr, &R, &F, &Flags});
    ASSERT_EQ(Doc->UndoList.size(), 2u);
    EXPECT_EQ(Doc->UndoList[1]->NameIndex, 20);
    EXPECT_TRUE(Doc->UndoList[1]->HasFlag(ofChained));
    // One call takes back both entries, moving the index from 1 to -1, because the second is
    // chained to the first.
    Doc->Undo(true);
    EXPECT_EQ(Doc->UndoIndex, -1);
    EXPECT_EQ(test::DocText(*Doc), "hello world<2>|");
    EXPECT_FALSE(Doc->Modified);

    // A document without a window takes the edit but keeps no history.
    TDoc Headless(true);
    test::SetParContent(Headless, 0, test::TextPar("abc"));
    // A still stands at the start of the paragraph, so the range is the single letter "a".
    MakePos(0, 1, B);
    Headless.PerformEdit(16, {nullptr, &A, &B, nullptr});
    EXPECT_EQ(test::ShowText(Headless.Pars[0]->TextBytes()), "bc<2>");
    EXPECT_TRUE(Headless.UndoList.empty());
    EXPECT_FALSE(Headless.Switch(dsEditCommitted));
}

// An index entry field put in at the caret, as the field units will.
void TestInsertIndexEntry(TDoc& Doc) {
    TField* Entry = Doc.AddField(fkField, ftXE);
    Entry->CodeText = u"XE entry";
    TStreamBuilder B;
    // The code text is held by the field itself, so the stream carries just the two marks with
    // nothing between them.
    B.Item(icFieldStart, Entry->Ref()).Item(icFieldEnd, Entry->Ref());
    TSubOperation::Perform(TInsDelOperation::Insertion(Doc, Doc.Caret, B.Data(), B.Size(), 0));
}

TEST(EditEntry, FollowUpsChainTheirEdits) {
    auto Doc = MakeEditableDoc();
    test::SetParContent(*Doc, 0, test::TextPar("some text"));
    const std::string Before = DumpDoc(*Doc);
    // Inserting a field evaluates it in a chained edit under the same name.
    TEditKindOverride Insert(40, [](TEditCall& Call) {
        TDoc& Doc = Call.Doc;
        TField* Field = Doc.AddField(fkField, Call.Arg<uint8_t>(0));
        TStreamBuilder B;
        B.Item(icFieldStart, Field->Ref()).Run("1").Item(icFieldEnd, Field->Ref());
        TSubOperation::Perform(TInsDelOperation::Insertion(Doc, Doc.Caret, B.Data(), B.Size(), 0));
        Call.CreatedField = Field;
    });
    TEditKindOverride Update(41, [](TEditCall& Call) {
        // A null step stands in for real evaluation, enough for the follow-up to be recorded as a
        // second entry.
        TSubOperation::Perform(std::make_unique<TNullOperation>(Call.Doc, 0));
    });
    uint8_t Page = ftPage;
    Doc->MoveCaretTo(0, 4, 0, 0);
    Doc->PerformEdit(40, {&Page, nullptr});
    ASSERT_EQ(Doc->UndoList.size(), 2u);
    EXPECT_EQ(Doc->UndoList[0]->NameIndex, 47);
    EXPECT_EQ(Doc->UndoList[1]->NameIndex, 47);
    EXPECT_TRUE(Doc->UndoList[1]->HasFlag(ofChained));
    // The caret was at 4, and the result "1" adds one; the two field marks take up no offset.
    EXPECT_EQ(Doc->Caret.Offset, 5);   // after the field
    Doc->Undo(true);
    EXPECT_EQ(Doc->UndoIndex, -1);
    EXPECT_EQ(DumpDoc(*Doc), Before);

    // An index whose entries keep moving is built again, chained, a bounded number of times.
    TEditKindOverride Index(80, [](TEditCall& Call) { TestInsertIndexEntry(Call.Doc); });
    WideString Options = u"INDEX";
    Doc->PerformEdit(80, {&Options, nullptr});
    // Each run adds another entry field, so the entries never settle and only the limit ends the
    // repetition. The undo before left the index at -1, so the index plus one is the number of
    // runs.
    EXPECT_EQ(Doc->UndoIndex + 1, MaxEditRepetitions);
    Doc->Undo(true);
    EXPECT_EQ(Doc->UndoIndex, -1);
    EXPECT_EQ(DumpDoc(*Doc), Before);
}

TEST(EditEntry, UndoingALongOperationShowsItsProgress) {
    auto Doc = MakeEditableDoc();
    for (int32_t I = 0; I < 60; ++I) test::SetParContent(*Doc, I, test::TextPar("word"));
    TDocRange All;
    // The range covers all sixty paragraphs and stops at offset 4 of the last, behind "word" and
    // in front of its mark.
    RangeFromOffsets(0, 0, 59, 4, All);
    uint8_t Mode = 1, Flags = 0;
    Doc->PerformEdit(23, {nullptr, &All, &Mode, &Flags, nullptr});
    ASSERT_EQ(Doc->UndoIndex, 0);
    const int32_t Steps = Doc->UndoList[0]->StepCount();
    // Guards the setup: should the operation become too short, the test stops here instead of
    // failing in the comparison of shown texts.
    ASSERT_GT(Steps, 49);

    std::vector<std::string> Shown;
    TFeedbackHandlers H;
    H.BeginProgress = [&](int64_t Max, const std::string& Text) { Shown.push_back(Text + " /" + std::to_string(Max)); };
    // Only the final position is noted, so the test does not depend on how often progress is
    // reported on the way.
    H.ProgressPosition = [&](int64_t Position) {
        if (Position == Steps) Shown.push_back("at the end");
    };
    H.EndProgress = [&](bool Fill) { Shown.push_back(Fill ? "filled" : "ended"); };
    // Restores the old handlers on any way out of the test. Being declared after Shown, it is
    // destroyed first, so the lambdas holding references to Shown are uninstalled while it still
    // exists.
    struct TRestore {
        TFeedbackHandlers Old;
        ~TRestore() {
            SetFeedbackHandlers(std::move(Old));
            SetProgressSuppressed(false);
        }
    } Restore{SetFeedbackHandlers(H)};
    Doc->Undo(true);
    Doc->Redo();
    const std::string Max = " /" + std::to_string(Steps);
    // Undo is expected to report the last position and redo is not, so the two halves of the list
    // differ.
    EXPECT_EQ(Shown, (std::vector<std::string>{"Undoing upper case ..." + Max, "at the end", "filled",
                                               "Redoing upper case ..." + Max, "filled"}));
    // While the main window hides progress, nothing shows.
    Shown.clear();
    SetProgressSuppressed(true);
    Doc->Undo(true);
    EXPECT_TRUE(Shown.empty());
    // The undo itself still has to work with progress hidden. Five characters take in the
    // lower-case word and the start of the mark behind it.
    EXPECT_EQ(test::DocText(*Doc).substr(0, 5), "word<");
}

} // namespace
} // namespace qv
