// The Date & Time dialog and the format editor driven through their form
// objects at a fixed moment, and Insert Date & Time running the dialog.
#include "tables_fields/DateTimeForm.h"

#include "commands/EditCommands.h"
#include "document/Fields.h"
#include "foundation/ControlsW.h"
#include "foundation/DateFormats.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "platform/Gdi.h"
#include "platform/Locale.h"
#include "tests/foundation/WindowTestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/FieldTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

constexpr uint16_t EnUS = 0x409, FrFR = 0x40C, DeDE = 0x407;

// The program-wide formats and the user's language are put back after each test.
class DateTimeDialog : public ::testing::Test {
protected:
    TDateTimeFormatInfo Saved;
    // The hour is past noon so that 24-hour and 12-hour formats print differently: "HH:mm" gives
    // 14:07.
    const TDateTime Tuesday = EncodeDateTime(2010, 2, 2, 14, 7, 5);
    // The copy into Saved has to come first, because the lines after it overwrite the shared
    // record.
    void SetUp() override {
        Saved.Assign(DateTimeFormatInfo());
        // Without stored entries a form starts from the built-in presets, so no test sees the
        // edits or the last-used index of an earlier one.
        DateTimeFormatInfo().Langs.clear();
        DateTimeFormatInfo().CaseFormat = 0;
        DateTimeFormatInfo().UpdateFields = false;
        SetUserDefaultLangID(EnUS);
        InitLocaleDefaults();
    }
    void TearDown() override { DateTimeFormatInfo().Assign(Saved); }
    // Dereferences the item at once, so Row must exist in the list; the -1 of RowOfPreset must not
    // get here.
    static std::string Text(const QListWidget* L, int Row) { return L->item(Row)->text().toStdString(); }
    // Turns a preset number into a list row. Items runs parallel to the rows, and each item keeps
    // its preset number in Index; the two numbers part ways when a list leaves out presets 0 and
    // 1. If Items began with the indexes 2, 3 and 4, preset 4 would be found in row 2. The result
    // is -1 when the list lacks the preset.
    static int RowOfPreset(TDateTimeForm& F, int Preset) {
        for (size_t I = 0; I < F.Items.size(); ++I)
            if (F.Items[I].Index == Preset) return int(I);
        return -1;
    }
};

// The case codes used throughout: 0 leaves the text alone, 1 makes it upper case, 2 lower case, 3
// raises the first letter of the whole text, and 4 gives each word a capital and lowers the rest
// of it, so "FEBRUARY" becomes "February".
TEST_F(DateTimeDialog, CaseChoicesOfTheList) {
    const WideString Lower = u"tuesday, 02 february 2010";
    EXPECT_EQ(WideToAnsi(ApplyDateTimeCase(Lower, 4, EnUS)), "Tuesday, 02 February 2010");
    EXPECT_EQ(WideToAnsi(ApplyDateTimeCase(Lower, 3, EnUS)), "Tuesday, 02 february 2010");
    EXPECT_EQ(WideToAnsi(ApplyDateTimeCase(u"Tuesday, 02 FEBRUARY", 4, EnUS)), "Tuesday, 02 February");
    // Both sides pass through WideToAnsi, so the accented letters are compared in the same
    // encoding.
    EXPECT_EQ(WideToAnsi(ApplyDateTimeCase(u"mardi 2 f\u00e9vrier", 1, FrFR)), WideToAnsi(u"MARDI 2 F\u00c9VRIER"));
    EXPECT_EQ(WideToAnsi(ApplyDateTimeCase(u"Le 2 Mars", 2, FrFR)), "le 2 mars");
    EXPECT_EQ(WideToAnsi(ApplyDateTimeCase(u"Le 2 Mars", 0, FrFR)), "Le 2 Mars");
}

// Presets 0 and 1 are the system's short and long date. They are listed only when the form's
// language is the user's, which SetUp makes US English; a list for another language holds presets
// from 2 upwards.
TEST_F(DateTimeDialog, SystemFormatsOnlyForTheUsersLanguage) {
    TDateTimeForm Own(EnUS, Tuesday);
    // Has to stop the test on failure, since the lines below read rows 0 to 2.
    ASSERT_GE(Own.FmtLstBx->count(), 3);
    EXPECT_EQ(Own.Items[0].Index, 0);
    EXPECT_EQ(Own.Items[1].Index, 1);
    // The second argument of HintAt decides which hint a row answers with: 18 is passed where the
    // system-format text is expected, 5 where the default-date text is.
    EXPECT_EQ(Own.HintAt(0, 18), "\"Short Date\" format from the system's regional settings");
    EXPECT_EQ(Own.HintAt(1, 18), "\"Long Date\" format from the system's regional settings");
    EXPECT_EQ(Own.HintAt(2, 18), "");
    // The United States presets print at the fixed moment.
    const int Row = RowOfPreset(Own, 2);
    EXPECT_EQ(Text(Own.FmtLstBx, Row), "February 02, 2010");

    for (uint16_t Lang : {FrFR, DeDE}) {
        // Takes away an entry the language may already have, so that the one added next is the one
        // the form finds.
        DateTimeFormatInfo().Langs.clear();
        DateTimeFormatInfo().AddStored(Lang, "", 0, -1, 0);   // last used and default date below 2
        TDateTimeForm Other(Lang, Tuesday);
        ASSERT_EQ(Other.Language(), Lang);
        ASSERT_FALSE(Other.Items.empty());
        for (const auto& Item : Other.Items) EXPECT_GE(Item.Index, 2) << Lang;
        EXPECT_EQ(Other.SelectedPreset(), 2) << "a last-used index below 2 is taken as 2";
        // The stored default is below 2 as well and so has no row of its own here; its hint is
        // expected on the first row of the list.
        EXPECT_EQ(Other.HintAt(0, 5), "Default date format for the selected language");
    }
    // Drops the entry that the last pass of the loop stored for German, so both forms below start
    // from the built-in presets.
    DateTimeFormatInfo().Langs.clear();
    TDateTimeForm French(FrFR, Tuesday);
    // The escapes are the two UTF-8 bytes of the accented letter, as toStdString returns UTF-8.
    // The "v" that follows is no hexadecimal digit, so the second escape ends where it should.
    EXPECT_EQ(Text(French.FmtLstBx, RowOfPreset(French, 10)), "le 2 f\xc3\xa9vrier 2010");
    TDateTimeForm German(DeDE, Tuesday);
    EXPECT_EQ(Text(German.FmtLstBx, RowOfPreset(German, 6)), "02.02.2010");
}

TEST_F(DateTimeDialog, CaseListAndButtonStatesFollowTheSelection) {
    TDateTimeForm F(EnUS, Tuesday);
    const int Long = RowOfPreset(F, 14);   // "dddd, MMMM dd, yyyy, HH:mm"
    F.FmtLstBx->setCurrentRow(Long);
    EXPECT_EQ(Text(F.FmtLstBx, Long), "Tuesday, February 02, 2010, 14:07");
    // Rows of the case list are the case codes themselves: row 2 is lower case and row 1 upper
    // case. A new choice reprints the format rows at once, and the row found above stays valid
    // because only the texts change.
    F.CaseLstBx->setCurrentRow(2);
    EXPECT_EQ(Text(F.FmtLstBx, Long), "tuesday, february 02, 2010, 14:07");
    F.CaseLstBx->setCurrentRow(1);
    EXPECT_EQ(Text(F.FmtLstBx, Long), "TUESDAY, FEBRUARY 02, 2010, 14:07");
    // This preset prints both a date and a time, yet it counts as a date format: only the date
    // default is on offer. The pure time format selected next turns the two buttons round.
    EXPECT_TRUE(F.DefDateFmtBtn->isEnabled());
    EXPECT_FALSE(F.DefTimeFmtBtn->isEnabled());
    F.FmtLstBx->setCurrentRow(RowOfPreset(F, 18));   // "HH:mm"
    EXPECT_TRUE(F.TimeSelected);
    EXPECT_FALSE(F.DefDateFmtBtn->isEnabled());
    EXPECT_TRUE(F.DefTimeFmtBtn->isEnabled());
    // "&Edit..." is refused on the two system formats only.
    for (int Row = 0; Row < F.FmtLstBx->count(); ++Row) {
        // The button follows the current row, so each row must be selected before its state is
        // read.
        F.FmtLstBx->setCurrentRow(Row);
        EXPECT_EQ(F.EditBtn->isEnabled(), F.Items[size_t(Row)].Index > 1) << Row;
    }
    // Walking through the rows edits nothing, so there is nothing to restore.
    EXPECT_FALSE(F.RestoreBtn->isEnabled());
}

// The form works on an entry of its own, reached through F.Entry(). Editing, setting a default and
// restoring change that entry, and the shared record is compared with it at the end.
TEST_F(DateTimeDialog, EditRestoreDefaultsAndCancelKeepTheStoredFormats) {
    TDateTimeForm F(EnUS, Tuesday);
    std::string Seen;
    std::string Reply;
    // Takes the place of the editor window: it notes the format and kind it was handed, puts Reply
    // in the format and returns true as OK would. Reply is captured by reference, so assigning to
    // it decides the answer to the next click.
    F.RunEditor = [&](std::string& Format, bool TimeOnly, uint32_t) {
        Seen = Format + (TimeOnly ? " time" : " date");
        Format = Reply;
        return true;
    };
    const int Row = RowOfPreset(F, 4);   // "M/dd/yy"
    F.FmtLstBx->setCurrentRow(Row);
    // Editing to the same text changes nothing.
    Reply = "M/dd/yy";
    F.EditBtnClick();
    EXPECT_EQ(Seen, "M/dd/yy date");
    // The editor reported success, but an unchanged text must not mark the entry as stored, or
    // Restore would light up with nothing to undo.
    EXPECT_FALSE(F.Entry().Stored);
    EXPECT_FALSE(F.RestoreBtn->isEnabled());
    Reply = "yyyy 'y' MM";
    F.EditBtnClick();
    // Letters in single quotes are printed as they stand, so "yyyy 'y' MM" gives 2010, a plain y
    // and the month 02.
    EXPECT_EQ(Text(F.FmtLstBx, Row), "2010 y 02");
    EXPECT_TRUE(F.RestoreBtn->isEnabled());
    F.DefDateFmtBtnClick();
    // The default is kept as the preset number, 4, and not as the row it was chosen from.
    EXPECT_EQ(F.Entry().DefDateFmt, 4);
    EXPECT_EQ(F.HintAt(Row, 5), "Default date format for the selected language");
    {
        // Answers the question with No instead of showing a box, and collects what was asked in
        // Questions. Each script has a block of its own, so this one is destroyed before the one
        // that answers Yes is made.
        TMessageBoxScript Script({mrNo});
        F.RestoreBtnClick();
        EXPECT_EQ(Script.Questions.size(), 1u) << "restoring asks first";
        EXPECT_EQ(Text(F.FmtLstBx, Row), "2010 y 02");
    }
    {
        TMessageBoxScript Script({mrYes});
        F.RestoreBtnClick();
        // Stops the test on failure, because the next line reads the first question.
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text,
                  "Do you want to restore the original date/time formats for the selected language?");
    }
    // The built-in "M/dd/yy" is back: month 2 without a leading zero, day 02, year 10.
    EXPECT_EQ(Text(F.FmtLstBx, Row), "2/02/10");
    EXPECT_FALSE(F.RestoreBtn->isEnabled());
    // Cancel: the program-wide record never saw any of it.
    F.SetModalResult(mrCancel);
    // Buttons[1] is Cancel and Buttons[0] is OK. Setting the modal result and calling the handler
    // directly closes the form's work without a window or an event loop.
    F.ButtonClick(F.Buttons->Buttons[1]);
    TLangDateTimeFormatInfo* Program = DateTimeFormatInfo().LangInfo(EnUS);
    // F.Entry() had 4 here after the default was set, so another value shows that the change
    // stayed in the form.
    EXPECT_NE(Program->DefDateFmt, 4);
    EXPECT_FALSE(Program->Stored);
}

TEST_F(DateTimeDialog, OkStoresTheChoicesProgramWide) {
    TDateTimeForm F(EnUS, Tuesday);
    F.FmtLstBx->setCurrentRow(RowOfPreset(F, 20));   // "h:mm tt"
    F.CaseLstBx->setCurrentRow(4);
    F.UpdChkBx->setChecked(true);
    F.SetModalResult(mrOk);
    F.ButtonClick(F.Buttons->Buttons[0]);
    EXPECT_EQ(F.ModalResult(), mrOk);
    EXPECT_EQ(DateTimeFormatInfo().CaseFormat, 4);
    EXPECT_TRUE(DateTimeFormatInfo().UpdateFields);
    // One field remembers the last choice for dates and times alike: preset 20 is a time format
    // and is still kept in LastDateFmt.
    EXPECT_EQ(DateTimeFormatInfo().LangInfo(EnUS)->LastDateFmt, 20);
    // The next opening selects the format used last.
    TDateTimeForm Again(EnUS, Tuesday);
    EXPECT_EQ(Again.SelectedPreset(), 20);
    EXPECT_EQ(Again.CaseLstBx->currentRow(), 4);
    EXPECT_TRUE(Again.UpdChkBx->isChecked());
}

TEST_F(DateTimeDialog, TheEditorPreviewsAndRefusesAnEmptyFormat) {
    TEditDateFmtForm E("dd.MM.yyyy", false, DeDE, Tuesday);
    EXPECT_EQ(E.PreviewEdt->text().toStdString(), "02.02.2010");
    EXPECT_EQ(E.FormatEdt->maxLength(), 100);
    // Changing the text refreshes the preview without a button being pressed. The day name comes
    // out in German from the form's language, while the quoted "at" is copied as it is.
    E.FormatEdt->SetWideText(u"dddd 'at' HH");
    EXPECT_EQ(E.PreviewEdt->text().toStdString(), "Dienstag at 14");
    const std::string Legend = E.LegendMemo->toPlainText().toStdString();
    // The tab is part of the search, so the code is found as an entry of the legend and not inside
    // some other word.
    EXPECT_NE(Legend.find("MMMM\t"), std::string::npos);
    EXPECT_NE(Legend.find("tt\t"), std::string::npos);
    // With true the legend leaves out the month codes but still explains how to quote literal
    // text.
    EXPECT_EQ(WideToAnsi(DateTimeLegend(true)).find("MMMM"), std::string::npos);
    EXPECT_NE(WideToAnsi(DateTimeLegend(true)).find("single quotation marks"), std::string::npos);

    E.FormatEdt->SetWideText(u"");
    // An empty format only empties the preview; the warning waits until OK is pressed.
    EXPECT_TRUE(E.PreviewEdt->text().isEmpty());
    // Shown as the user meets it: the real warning, answered from outside.
    std::vector<std::string> Shown;
    bool Open = false;
    test::RunShownModal(E, [&] {
        Shown = test::ClickAnsweringMessages(E.Buttons->Buttons[0]);
        // Gives a close that is still queued the chance to happen before the visibility is read.
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        // Has to be read while the modal loop is running; once RunShownModal has returned, it
        // would no longer tell whether OK was refused.
        Open = E.isVisible();
    });
    EXPECT_EQ(Shown, std::vector<std::string>{"Please specify a non-blank format."});
    EXPECT_TRUE(Open) << "the editor stays open";
}

TEST_F(DateTimeDialog, TheListIsDrawnInTheCharacterSetOfTheLanguage) {
    TDateTimeForm F(EnUS, Tuesday);
    EXPECT_EQ(F.FmtLstBx->font().family().toStdString(), "Arial");
    // A face that has the set draws it: "Arial" itself when it has it.
    const auto Records = EnumFontFamiliesEx();
    for (const uint16_t Lang : {uint16_t(0x0419), uint16_t(0x0408), uint16_t(0x0401)}) {
        const int Row = F.LangCmbBx->findData(int(Lang));
        // A language that the combo box does not list is passed over, since findData gives -1 for
        // it.
        if (Row < 0) continue;
        F.LangCmbBx->setCurrentIndex(Row);
        const int32_t Charset = LanguageCharset(Lang, false);
        EXPECT_EQ(F.ListCharset, Charset) << Lang;
        const std::string Face = F.FmtLstBx->font().family().toStdString();
        // The flags gather over all records of the wanted character set: whether some face has it,
        // whether the face in use has it, and whether Arial has it.
        bool AnyHas = false, FaceHas = false, ArialHas = false;
        for (const TEnumFontRecord& R : Records) {
            if (R.CharSet != Charset) continue;
            AnyHas = true;
            FaceHas = FaceHas || R.FaceName == Face;
            ArialHas = ArialHas || R.FaceName == "Arial";
        }
        // When some installed face has the character set, the list must use such a face; when none
        // has, it must stay with Arial. The outcome therefore holds whatever fonts the machine
        // has.
        EXPECT_TRUE(AnyHas ? FaceHas : Face == "Arial") << Lang << " " << Face;
        if (ArialHas) {
            EXPECT_EQ(Face, "Arial") << Lang;
        }
    }
    // Going back to English must bring back Arial, so a substitute face does not stick.
    F.LangCmbBx->setCurrentIndex(F.LangCmbBx->findData(int(EnUS)));
    EXPECT_EQ(F.FmtLstBx->font().family().toStdString(), "Arial");
}

// Insert Date & Time with a dialog service that chooses without showing.
class DateTimeCommand : public test::TCommandFixture {
protected:
    TDateTimeFormatInfo Saved;
    void SetUp() override {
        TCommandFixture::SetUp();
        Saved.Assign(DateTimeFormatInfo());
        DateTimeFormatInfo().Langs.clear();
        SetUserDefaultLangID(EnUS);
        InitLocaleDefaults();
        InstallEditCommands();
    }
    // Runs after the locals of the test body are gone. The service functions may refer to those
    // locals and the active document was one of them, so both are let go here before the base
    // class finishes.
    void TearDown() override {
        EditCommandServices() = TEditCommandServices{};
        DateTimeFormatInfo().Assign(Saved);
        SetActiveDoc(nullptr);
        TCommandFixture::TearDown();
    }
};

TEST_F(DateTimeCommand, InsertsTheChosenFormatAsAFieldOrAsText) {
    test::TFieldDoc D("ab", {});
    TDoc& Doc = *D.Doc;
    SetActiveDoc(&Doc);
    MakePos(0, 1, Doc.Caret);
    EditCommandServices().ChooseDateTimeFormat = nullptr;
    // The command depends on the chooser: with a document open but no service to ask, it is
    // disabled.
    EXPECT_FALSE(CommandManager().IsEnabled(3520));
    struct TCase {
        uint16_t Lang;
        int Preset;
        uint8_t Case;
        const char* Code;
    };
    // The preset decides between DATE and TIME, and the case code adds a switch: 4 gives Caps, 1
    // gives Upper and 0 gives none. Single quotes that belong to the format, as in the French one,
    // stay inside the double quotes of the field code.
    const TCase Cases[] = {
        {DeDE, 6, 4, "DATE \\@ \"dd.MM.yyyy\" \\* Caps"},
        {FrFR, 10, 0, "DATE \\@ \"'le' d MMMM yyyy\""},
        {EnUS, 20, 1, "TIME \\@ \"h:mm tt\" \\* Upper"},
    };
    for (const TCase& C : Cases) {
        // Only the language goes back through the parameter. The format, the case and the choice
        // of field or text reach the command through the shared record, which the OK handler fills
        // in.
        EditCommandServices().ChooseDateTimeFormat = [&C](TDoc& In, uint16_t& Lang) {
            TDateTimeForm F(In.LanguageAtCaret());
            // The language comes first because it decides which presets are in Items; a row looked
            // up before the change could belong to another format.
            F.LangCmbBx->setCurrentIndex(F.LangCmbBx->findData(int(C.Lang)));
            for (size_t I = 0; I < F.Items.size(); ++I)
                if (F.Items[I].Index == C.Preset) F.FmtLstBx->setCurrentRow(int(I));
            F.CaseLstBx->setCurrentRow(C.Case);
            // Asks for a field that updates; with this off the command inserts plain text, as the
            // last part of this test shows.
            F.UpdChkBx->setChecked(true);
            F.SetModalResult(mrOk);
            F.ButtonClick(F.Buttons->Buttons[0]);
            Lang = F.Language();
            return true;
        };
        MakePos(0, 1, Doc.Caret);
        ASSERT_TRUE(CommandManager().IsEnabled(3520));
        CommandManager().ExecuteCommand(3520);
        // FieldOrder is read only after the index has been rebuilt, both here and after the Undo.
        Doc.RebuildFieldIndex();
        ASSERT_EQ(Doc.FieldOrder.size(), 1u) << C.Code;
        EXPECT_EQ(WideToAnsi(Doc.FieldOrder[0]->CodeText), C.Code);
        // Takes the field out again, so the next case also finds exactly one.
        Doc.Undo(false);
        Doc.RebuildFieldIndex();
        ASSERT_TRUE(Doc.FieldOrder.empty());
    }
    // As text: the format printed for the chosen language, with the case.
    EditCommandServices().ChooseDateTimeFormat = [](TDoc&, uint16_t& Lang) {
        DateTimeFormatInfo().UpdateFields = false;
        DateTimeFormatInfo().CaseFormat = 1;
        DateTimeFormatInfo().LangInfo(DeDE)->LastDateFmt = 9;   // "MMM-yy"
        Lang = DeDE;
        return true;
    };
    // Printed from the current moment, as the command does. The format has only month and year, so
    // the time between the two calls does not show unless the month changes.
    const std::string Expected =
        WideToAnsi(UpperCaseText(FormatDateTimeLocaleW(u"MMM-yy", DeDE, NowDateTime()), DeDE));
    MakePos(0, 1, Doc.Caret);
    CommandManager().ExecuteCommand(3520);
    const std::string Shown = test::FieldText(Doc, D.Named);
    // Looks for the date within the text, since it was inserted between the "a" and the "b"
    // already there.
    EXPECT_NE(Shown.find(Expected), std::string::npos) << Shown << " / " << Expected;
}

TEST_F(DateTimeCommand, BlanksOfATextDateBecomeNoBreakWhenAutoCorrectAsks) {
    // "dddd, MMMM d, yyyy" with its blanks, as text, for each answer of AutoCorrect.
    EditCommandServices().ChooseDateTimeFormat = [](TDoc&, uint16_t& Lang) {
        DateTimeFormatInfo().UpdateFields = false;
        DateTimeFormatInfo().CaseFormat = 0;
        DateTimeFormatInfo().LangInfo(EnUS)->LastDateFmt = 2;
        Lang = EnUS;
        return true;
    };
    // The stored format is a narrow string and has to be widened through the code page before it
    // can be printed.
    const WideString Date = FormatDateTimeLocaleW(
        CodePageToWide(DateTimeFormatInfo().LangInfo(EnUS)->FormatAt(2), DefaultCodePage), EnUS, NowDateTime());
    // A date without blanks would read the same for both answers and prove nothing.
    ASSERT_NE(Date.find(u' '), WideString::npos);
    for (const bool NoBreak : {true, false}) {
        test::TFieldDoc D("", {});
        TDoc& Doc = *D.Doc;
        SetActiveDoc(&Doc);
        std::vector<uint16_t> Asked;
        EditCommandServices().DateBlanksNoBreak = [&Asked, NoBreak](uint16_t Lang) {
            Asked.push_back(Lang);
            return NoBreak;
        };
        CommandManager().ExecuteCommand(3520);
        // The question is put once for the whole date, not once for each blank, and with the
        // language of the date.
        EXPECT_EQ(Asked, std::vector<uint16_t>{EnUS});
        // A no-break space is the special character 11 of the text.
        std::string Expected;
        // With the answer yes, "February 2" is expected as "February<11>2"; with no, the blanks
        // stay as they are.
        for (char C : WideToAnsi(Date)) Expected += C == ' ' && NoBreak ? std::string("<11>") : std::string(1, C);
        EXPECT_EQ(test::FieldText(Doc, D.Named), Expected);
        Doc.Undo(false);
        // An empty paragraph still has length 1. Inserting the date and exchanging its blanks must
        // therefore form a single undo step.
        EXPECT_EQ(Doc.ParLength(0), 1) << "one Undo takes the date back";
    }
}

} // namespace QV_FILE_NS
} // namespace qv
