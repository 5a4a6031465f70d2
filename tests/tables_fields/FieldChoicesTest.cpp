// Every choice of the Field dialog inserted through Insert Field into one test
// document: the code the field gets and the result it shows.
#include "tables_fields/FieldEvaluation.h"
#include "tables_fields/FieldForm.h"

#include "commands/EditCommands.h"
#include "document/Fields.h"
#include "document/Styles.h"
#include "foundation/DateFormats.h"
#include "foundation/Locale.h"
#include "platform/Locale.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/FieldTestSupport.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

class FieldChoices : public test::TCommandFixture {
protected:
    int SavedRow = 0;
    TFieldClock SavedClock;
    TDateTimeFormatInfo SavedFormats;
    void SetUp() override {
        TCommandFixture::SetUp();
        SavedRow = FieldFormLastRow();
        SavedFormats.Assign(DateTimeFormatInfo());
        DateTimeFormatInfo().Langs.clear();
        SetUserDefaultLangID(0x409);
        InitLocaleDefaults();
        SavedClock = SetFieldClock([] { return EncodeDateTime(2011, 3, 4, 5, 6, 7); });
        InstallEditCommands();
    }
    void TearDown() override {
        EditCommandServices() = TEditCommandServices{};
        SetActiveDoc(nullptr);
        SetFieldClock(SavedClock);
        DateTimeFormatInfo().Assign(SavedFormats);
        FieldFormLastRow() = SavedRow;
        TCommandFixture::TearDown();
    }
    // Selects the list item whose built code holds Picture.
    static void PickPicture(TFieldForm& F, QListWidget* List, const char* Picture) {
        for (int I = 0; I < List->count(); ++I) {
            List->setCurrentRow(I);
            std::vector<WideString> Codes{WideString()};
            F.BuildCodes(Codes);
            if (WideToAnsi(Codes[0]).find(Picture) != std::string::npos) return;
        }
        ADD_FAILURE() << "no format " << Picture;
    }
};

TEST_F(FieldChoices, EachChoiceInsertsItsCodeAndShowsItsResult) {
    test::TFieldDoc D("Start x<1y1>z|", {{'1', fkBookmark, 0, u"Intro"}});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    if (!Doc.Styles) Doc.Styles = std::make_unique<TStyleList>(&Doc);
    Doc.Styles->Add("Normal");
    TStyle* Heading = Doc.Styles->Add("heading 1");
    Heading->BuiltInId = 1;
    Heading->DisplayName = "Heading 1";
    Doc.DocFileName = "/tmp/q/report.rtf";
    Doc.RememberedFileSize = 5120;
    Doc.DocProps.Title = u"Report";
    Doc.DocProps.Subject = u"Sums";
    Doc.DocProps.Comments = u"Notes";
    Doc.DocProps.Keywords = u"k1";
    Doc.DocProps.Author = u"Ann";
    Doc.DocProps.LastAuthor = u"Bob";
    Doc.DocProps.CreationTime = EncodeDateTime(2001, 2, 3);
    Doc.DocProps.RevisionTime = EncodeDateTime(2002, 4, 5);
    Doc.DocProps.PrintTime = EncodeDateTime(2003, 6, 7);
    struct TCase {
        const char* Code;
        const char* Result;   // nullptr: not checked
    };
    const TCase Cases[FieldChoiceCount] = {
        {"TITLE \\* MERGEFORMAT", "Report"},
        {"SUBJECT \\* MERGEFORMAT", "Sums"},
        {"COMMENTS \\* MERGEFORMAT", "Notes"},
        {"KEYWORDS \\* MERGEFORMAT", "k1"},
        {"AUTHOR \\* MERGEFORMAT", "Ann"},
        {"LASTSAVEDBY \\* MERGEFORMAT", "Bob"},
        {"FILENAME \\* MERGEFORMAT", "report.rtf"},
        {"FILENAME \\p \\* MERGEFORMAT", "/tmp/q/report.rtf"},
        {"FILESIZE \\* Arabic \\* MERGEFORMAT", "5120"},
        {"FILESIZE \\k \\* Arabic \\* MERGEFORMAT", "5"},
        {"CREATEDATE \\@ \"yyyy-MM-dd\" \\* MERGEFORMAT", "2001-02-03"},
        {"SAVEDATE \\@ \"yyyy-MM-dd\" \\* MERGEFORMAT", "2002-04-05"},
        {"PRINTDATE \\@ \"yyyy-MM-dd\" \\* MERGEFORMAT", "2003-06-07"},
        {"DATE \\@ \"yyyy-MM-dd\" \\* MERGEFORMAT", "2011-03-04"},
        {"TIME \\@ \"HH:mm:ss\" \\* MERGEFORMAT", "05:06:07"},
        {"NUMPAGES \\* Arabic \\* MERGEFORMAT", "1"},
        {"NUMWORDS \\* Arabic \\* MERGEFORMAT", nullptr},
        {"NUMCHARS \\* Arabic \\* MERGEFORMAT", nullptr},
        {"PAGE \\* MERGEFORMAT", "1"},
        {"SECTION \\* Arabic \\* MERGEFORMAT", "1"},
        {"SECTIONPAGES \\* Arabic \\* MERGEFORMAT", "1"},
        {"PAGEREF \"Intro\" \\* MERGEFORMAT", "1"},
        {"STYLEREF \"Heading 1\" \\* MERGEFORMAT", nullptr},
        {"STYLEREF \\n \"Heading 1\" \\* MERGEFORMAT", nullptr},
        {"NOTEREF \"\" \\* MERGEFORMAT", nullptr},   // no note to refer to
    };
    for (int Row = 0; Row < FieldChoiceCount; ++Row) {
        EditCommandServices().ChooseFieldCode = [Row](TDoc& In, uint8_t& Type, std::vector<WideString>& Codes) {
            if (Codes.empty()) Codes.emplace_back();
            TFieldForm F(In, int(Codes.size()));
            F.FieldLstBx->setCurrentRow(Row);
            const uint8_t Options = FieldChoice(Row).Options;
            if (Options & foDate) PickPicture(F, F.DateLstBx, "\"yyyy-MM-dd\"");
            if (Options & foTime) PickPicture(F, F.TimeLstBx, "\"HH:mm:ss\"");
            Type = F.ChosenType();
            F.BuildCodes(Codes);
            return true;
        };
        MakePos(0, 5, Doc.Caret);
        CommandManager().ExecuteCommand(3630);
        Doc.RebuildFieldIndex();
        TField* Made = nullptr;
        for (TField* F : Doc.FieldOrder)
            if (F->Kind == fkField) Made = F;
        ASSERT_NE(Made, nullptr) << Row;
        EXPECT_EQ(Made->FieldType, FieldChoice(Row).Type) << Row;
        EXPECT_EQ(WideToAnsi(Made->CodeText), Cases[Row].Code) << FieldChoice(Row).Caption;
        // Update Fields over the whole document.
        TDocRange All = Doc.GetTextStoriesRange();
        uint8_t Types[12];
        std::fill(std::begin(Types), std::end(Types), uint8_t(0xFF));
        Doc.PaginateAll();
        Doc.PerformEdit(41, {nullptr, &All, Types});
        const std::string Result = WideToAnsi(Doc.GetRangeTextW(Made->Range, 0));
        if (Cases[Row].Result) {
            EXPECT_EQ(Result, Cases[Row].Result) << FieldChoice(Row).Caption;
        }
        Doc.Undo(false);
        Doc.Undo(false);
        Doc.RebuildFieldIndex();
        for (TField* F : Doc.FieldOrder) {
            ASSERT_NE(F->Kind, fkField) << "undo removed the field of row " << Row;
        }
    }
}

} // namespace QV_FILE_NS
} // namespace qv
