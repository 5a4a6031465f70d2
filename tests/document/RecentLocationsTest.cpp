// The ring of recent edit locations and the command that navigates it.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/UndoSteps.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace QV_FILE_NS {

// Open documents as the dispatcher would report them, and an empty ring.
class RecentLocations : public ::testing::Test {
protected:
    // Raw pointers keyed by serial; the tests own the documents. Erasing an entry makes the
    // document look closed while the object still lives.
    std::map<int32_t, TDoc*> Open;
    std::vector<TDoc*> Activated;
    // Copied while the fixture is constructed, so it holds the queries as they were before SetUp
    // replaces them.
    TDispatcherQueries Saved = DispatcherQueries();

    // The ring and the queries are global state, so each test has to start by clearing the first
    // and redirecting the second to this fixture.
    void SetUp() override {
        EditLocations = {};
        DispatcherQueries().FindBySerial = [this](int32_t Serial) {
            auto It = Open.find(Serial);
            return It == Open.end() ? nullptr : It->second;
        };
        DispatcherQueries().Activate = [this](TDoc& Doc) { Activated.push_back(&Doc); };
    }
    void TearDown() override {
        // The replaced queries capture this fixture and would dangle once it is destroyed.
        DispatcherQueries() = Saved;
        EditLocations = {};
        DispatcherReturnPlace() = TReturnPlace{};
    }
    // Registers the document under its serial, which is how FindBySerial comes to report it as
    // open. The caller must keep the returned pointer alive while the entry is in use.
    std::unique_ptr<TDoc> NewDoc(int32_t Pars = 12) {
        auto Doc = test::MakeEditableDoc();
        for (int32_t I = 0; I < Pars; ++I) test::SetParContent(*Doc, I, test::TextPar("paragraph " + std::to_string(I)));
        Open[Doc->DocSerial] = Doc.get();
        return Doc;
    }
    static int32_t UsedCount() {
        // A serial of 0 marks a free entry.
        return int32_t(std::count_if(EditLocations.begin(), EditLocations.end(), [](const TEditLocation& E) { return E.DocSerial != 0; }));
    }
};

TDocPos P(int32_t Par, int32_t Offset = 0) { return TDocPos{Par, Offset, 0, 0}; }

TEST_F(RecentLocations, RecordingKeepsOneEntryPerPositionAndReplacesTheOldest) {
    auto Doc = NewDoc();
    Doc->RecordEditLocationAt(P(1), 100);
    // Same position again: the entry is kept and its time goes from 100 to 200.
    Doc->RecordEditLocationAt(P(1), 200);
    EXPECT_EQ(UsedCount(), 1);
    EXPECT_EQ(EditLocations[4].Time, 200u);   // free entries are taken from the top

    // Paragraphs 2 to 5 get times 300 to 600 and fill indexes 3 down to 0, so the ring is now
    // full.
    for (int32_t I = 2; I <= 5; ++I) Doc->RecordEditLocationAt(P(I), 100 * uint32_t(I + 1));
    EXPECT_EQ(UsedCount(), 5);
    Doc->RecordEditLocationAt(P(6), 900);   // the oldest (paragraph 1, time 200) goes
    EXPECT_EQ(EditLocations[4].Pos.Par, 6);

    EditLocations[1].Time = EditLocations[3].Time = 5;   // a tie: the higher index goes
    Doc->RecordEditLocationAt(P(7), 1000);
    EXPECT_EQ(EditLocations[3].Pos.Par, 7);
    EXPECT_EQ(EditLocations[1].Time, 5u);
}

TEST_F(RecentLocations, HeadersAndClosedDocumentsAreNotKept) {
    auto Doc = NewDoc(3);
    Doc->AddPar(stHeadersFooters);
    // Paragraphs 0 to 2 are main text, so index 3 is the header paragraph just added.
    Doc->RecordEditLocationAt(P(3), 10);
    EXPECT_EQ(UsedCount(), 0);

    auto Other = NewDoc();
    Other->RecordEditLocationAt(P(2), 10);
    Open.erase(Other->DocSerial);   // closed
    // Recording first drops the entry whose serial is no longer found, which frees index 4 for the
    // new one.
    Doc->RecordEditLocationAt(P(1), 20);
    EXPECT_EQ(UsedCount(), 1);
    EXPECT_EQ(EditLocations[4].DocSerial, Doc->DocSerial);
}

TEST_F(RecentLocations, NavigationVisitsInDocumentOrderAndWraps) {
    auto First = NewDoc();
    auto Second = NewDoc();
    First->RecordEditLocationAt(P(3), 30);
    Second->RecordEditLocationAt(P(9), 10);
    Second->RecordEditLocationAt(P(5), 20);

    // In order the entries are First 3, Second 5, Second 9; from Second 7 the next one is 9.
    Second->MoveCaretTo(7, 0, 0, 0);
    Second->GoToRecentLocation();
    EXPECT_EQ(Second->Caret.Par, 9);

    Second->GoToRecentLocation();   // from paragraph 9 on: wraps to the lowest document
    EXPECT_EQ(First->Caret.Par, 3);
    ASSERT_FALSE(Activated.empty());
    EXPECT_EQ(Activated.back(), First.get());

    First->GoToRecentLocation();
    EXPECT_EQ(Second->Caret.Par, 5);
}

TEST_F(RecentLocations, WithoutEntriesTheCaretStays) {
    auto Doc = NewDoc();
    Doc->MoveCaretTo(4, 2, 0, 0);
    Doc->GoToRecentLocation();
    EXPECT_EQ(Doc->Caret.Par, 4);
    EXPECT_EQ(Doc->Caret.Offset, 2);
}

TEST_F(RecentLocations, TheReturnPlaceComesFirstAndOnce) {
    auto Doc = NewDoc();
    Doc->RecordEditLocationAt(P(8), 10);
    DispatcherReturnPlace().Doc = Doc.get();
    // The return place is held outside the ring. It is visited before the entry at paragraph 8 and
    // cleared by that visit, so the second call falls through to the ring.
    DispatcherReturnPlace().Caret = P(2, 3);
    Doc->GoToRecentLocation();
    EXPECT_EQ(Doc->Caret.Par, 2);
    EXPECT_EQ(Doc->Caret.Offset, 3);
    EXPECT_EQ(DispatcherReturnPlace().Doc, nullptr);
    Doc->GoToRecentLocation();
    EXPECT_EQ(Doc->Caret.Par, 8);
}

TEST_F(RecentLocations, EntriesMoveWithInsertedTextAndRecordingStepsRecord) {
    auto Doc = NewDoc();
    Doc->RecordEditLocationAt(P(1, 5), 10);
    // Three characters go in at offset 2, ahead of the entry at offset 5: that entry shifts to 5 +
    // 3 = 8, and the insertion ends at 2 + 3 = 5.
    auto Step = TInsDelOperation::Insertion(*Doc, P(1, 2), reinterpret_cast<const uint8_t*>("abc"), 3, 0);
    Step->RecordsEditPosition = true;
    Step->Swap();
    // The entry moved with its text; the step recorded where its insertion ends.
    ASSERT_EQ(UsedCount(), 2);
    EXPECT_EQ(EditLocations[4].Pos.Offset, 8);
    EXPECT_EQ(EditLocations[3].Pos.Offset, 5);
    Step->Swap();   // undone: the end of the insertion is forgotten, the start recorded
    EXPECT_EQ(EditLocations[4].Pos.Offset, 5);
    EXPECT_EQ(EditLocations[3].Pos.Offset, 2);

    TPooledFragment Gone = AcquirePooledFragment();
    // Covers offsets 0 to 3 of paragraph 1, so the entry at offset 2 is dropped and the one at 5
    // stays.
    Gone->SetSingleRange(1, 0, 1, 3);
    Doc->ForgetEditLocationsIn(*Gone);
    EXPECT_EQ(UsedCount(), 1);
}

} // namespace
} // namespace qv
