// The Sounds dialog: the event list, Cancel putting the settings and scheme
// back, Disable All and Enable All, the Play button, a scheme that fails to
// load, and the state glyphs of the list.
#include "tests/shell/SoundTestSupport.h"

#include "foundation/Pictures.h"
#include "foundation/Units.h"
#include "shell/AboutForm.h"
#include "shell/SoundSettingsForm.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace qv::test {
namespace QV_FILE_NS {

using test::Deflated;
using test::MakeWave;

class SoundsDialog : public test::TSoundFixture {
protected:
    // Finds an event by the id kept in the item's user data, so the tests depend neither on the
    // order of the list nor on its captions.
    static int RowOf(TSoundSettingsForm& F, int32_t Id) {
        for (int I = 0; I < F.EventLstBx->count(); ++I)
            if (F.EventLstBx->item(I)->data(Qt::UserRole).toInt() == Id) return I;
        // An id that is not listed gives -1, which setCurrentRow takes as no selection and for
        // which item() returns null.
        return -1;
    }
};

TEST_F(SoundsDialog, ListsTheEventsAndShowsTheScheme) {
    // The scheme is loaded before the form is made, as the form fills its fields from the manager
    // while it is constructed. The box then shows the file name without its folder.
    const std::string Path = UseScheme({{"COPY", Deflated(MakeWave(10))}}, "Office.qsd");
    TSoundSettingsForm F;
    EXPECT_EQ(F.windowTitle(), "Sounds");
    EXPECT_EQ(F.HelpTopic, 23000);
    ASSERT_EQ(F.EventLstBx->count(), 68);
    EXPECT_EQ(F.EventLstBx->currentRow(), 0);
    EXPECT_EQ(F.EventLstBx->item(0)->text(), "Program start");
    EXPECT_EQ(F.SchemeEdt->text(), "Office.qsd");
    EXPECT_TRUE(F.RmvBtn->isEnabled());
    F.RmvBtnClick();
    EXPECT_EQ(F.SchemeEdt->text(), "(None)");
    EXPECT_FALSE(F.RmvBtn->isEnabled());
    // Removing the scheme changes the manager's own settings while the dialog is still open, not a
    // copy that waits for OK.
    EXPECT_EQ(M().Settings.SoundScheme, "");
}

TEST_F(SoundsDialog, CancelPutsBackTheSchemeTheOwnFilesAndTheDisabledList) {
    const std::string Old = UseScheme({{"COPY", Deflated(MakeWave(10))}}, "Old.qsd");
    const std::string New = Scratch.File("New.qsd");
    // This scheme is written but not loaded, unlike one made by UseScheme; the dialog has to load
    // it itself.
    WriteFile(New, test::BytesText(test::MakeScheme({{"PASTE", Deflated(MakeWave(10))}})));
    const std::string Own = WriteWaveFile("own.wav", 10);
    M().Settings.DisabledEvents = {4200};
    M().Settings.SetCustomSound(2320, Own);
    // A copy taken before the form exists, since the dialog edits the manager's live settings.
    const TSoundSettings Before = M().Settings;
    {
        TSoundSettingsForm F;
        // Stands in for the file dialog: true asks for a scheme, as BrowseBtnClick does, false for
        // a wave, as the custom sound's button does.
        F.ChooseFile = [&](bool Scheme) { return Scheme ? New : WriteWaveFile("other.wav", 12); };
        F.BrowseBtnClick();
        EXPECT_EQ(F.SchemeEdt->text(), "New.qsd");
        EXPECT_TRUE(M().HasSound(2340));   // heard at once
        // From here each kind of setting is changed once: 2340 gets an own file, 2320 loses its
        // own, and the disabled list grows from one event to all those listed. Cancel then has
        // something to undo in every field checked below.
        F.EventLstBx->setCurrentRow(RowOf(F, 2340));
        F.CustSndBrowseBtnClick();
        F.EventLstBx->setCurrentRow(RowOf(F, 2320));
        F.CustSndClearBtnClick();
        F.EnableControlClick(F.DisableAllBtn);
        F.ButtonClick(F.Buttons->Buttons[1]);
    }
    EXPECT_EQ(M().Settings.SoundScheme, Old);
    EXPECT_EQ(M().Settings.DisabledEvents, Before.DisabledEvents);
    EXPECT_EQ(M().Settings.CustomSounds, Before.CustomSounds);
    EXPECT_TRUE(M().SchemeLoaded);
    // Putting back the path is not enough, the samples must be the old ones too. Old.qsd holds
    // COPY, found as 2320, and New.qsd holds PASTE, found as 2340, so the pair of checks tells
    // which file is loaded.
    EXPECT_NE(M().Scheme->FindSample(2320), nullptr);   // the old scheme, loaded again
    EXPECT_EQ(M().Scheme->FindSample(2340), nullptr);
}

TEST_F(SoundsDialog, DisableAllThenEnableAllLeavesNothingDisabled) {
    M().Settings.DisabledEvents = {12100, 4200};   // 12100 is not in the list
    TSoundSettingsForm F;
    F.EnableControlClick(F.DisableAllBtn);
    // The list is replaced, not added to: keeping 12100 beside the 68 listed events would give 69.
    EXPECT_EQ(M().Settings.DisabledEvents.size(), 68u);
    EXPECT_FALSE(M().Settings.IsDisabled(12100));
    EXPECT_FALSE(F.EnableChkBx->isChecked());
    F.EnableControlClick(F.EnableAllBtn);
    EXPECT_TRUE(M().Settings.DisabledEvents.empty());
    EXPECT_TRUE(F.EnableChkBx->isChecked());
    // The check box toggles the selected event.
    F.EventLstBx->setCurrentRow(RowOf(F, 2300));
    // The box is checked after Enable All, so one click disables the selected event and nothing
    // else.
    F.EnableChkBx->click();
    EXPECT_EQ(M().Settings.DisabledEvents, std::vector<int32_t>{2300});
}

TEST_F(SoundsDialog, PlayNeedsASoundAndSaysWhenItCannotPlay) {
    UseScheme({{"COPY", Deflated(MakeWave(10))}});
    TSoundSettingsForm F;
    // The scheme has a sound for 2320 alone, so 2340 has nothing to play and its button stays off.
    F.EventLstBx->setCurrentRow(RowOf(F, 2340));
    EXPECT_FALSE(F.PlayBtn->isEnabled());
    F.EventLstBx->setCurrentRow(RowOf(F, 2320));
    EXPECT_TRUE(F.PlayBtn->isEnabled());
    // Clear concerns the user's own file; a sound that comes from the scheme does not enable it.
    EXPECT_FALSE(F.CustSndClearBtn->isEnabled());
    F.PlayBtnClick();
    ASSERT_EQ(Output.Played.size(), 1u);
    // A trial from the dialog is started with event id 0, not with the selected 2320.
    EXPECT_EQ(Output.Played[0].EventId, 0);
    // The user's own file that is no wave: the warning.
    const std::string NotWave = Scratch.File("text.wav");
    WriteFile(NotWave, "not a wave");
    F.ChooseFile = [&](bool) { return NotWave; };
    // The file is accepted without a look at its contents: its path is shown and Clear is enabled.
    // The warning comes when Play tries to use it.
    F.CustSndBrowseBtnClick();
    EXPECT_EQ(F.CustSndEdt->text().toStdString(), NotWave);
    EXPECT_TRUE(F.CustSndClearBtn->isEnabled());
    F.PlayBtnClick();
    ASSERT_EQ(QuestionTexts(), std::vector<std::string>{"Unable to play sound."});
    // Still the one sound from before: the failed attempt never reached the output.
    EXPECT_EQ(Output.Played.size(), 1u);
}

TEST_F(SoundsDialog, SchemeThatFailsToLoadAsksAndThenShowsNone) {
    const std::string Broken = Scratch.File("Broken.qsd");
    WriteFile(Broken, "not a scheme at all");
    TSoundSettingsForm F;
    F.ChooseFile = [&](bool) { return Broken; };
    // The answer must be in place before the click, because the question is asked while
    // BrowseBtnClick runs.
    Answer({mrNo});
    F.BrowseBtnClick();
    // ASSERT, as the next line reads the first question and must not do so on an empty list.
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_NE(Script->Questions[0].Text.find("is corrupted, or is not a valid data plugin"), std::string::npos);
    EXPECT_EQ(F.SchemeEdt->text(), "(None)");
    EXPECT_FALSE(F.RmvBtn->isEnabled());
}

TEST_F(SoundsDialog, StateGlyphsFollowTheEventsSound) {
    UseScheme({{"COPY", Deflated(MakeWave(10))}});
    M().Settings.SetCustomSound(2340, WriteWaveFile("paste.wav", 10));
    TSoundSettingsForm F;
    // Event id, glyph when enabled, glyph when disabled: 2340 has an own file, 2320 a sound of the
    // scheme, 2360 no sound at all, where -1 means no glyph.
    const struct {
        int32_t Id;
        int Enabled, Disabled;
    } Cases[] = {{2340, 8, 9}, {2320, 6, 7}, {2360, -1, 5}};
    for (const auto& C : Cases) {
        // One form serves all cases, since StateGlyph looks at the manager's settings at each
        // call.
        M().Settings.DisabledEvents.clear();
        EXPECT_EQ(F.StateGlyph(C.Id), C.Enabled) << C.Id;
        M().Settings.DisabledEvents = {C.Id};
        EXPECT_EQ(F.StateGlyph(C.Id), C.Disabled) << C.Id;
    }
}

// Pixels of the area whose blue clearly outweighs red and green: the scheme-sound glyph.
int BluePixels(const QImage& Shot, const QRect& Area) {
    int Count = 0;
    // QRect's bottom and right are the last row and column inside the area, hence <= in both
    // loops.
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X) {
            const QRgb P = Shot.pixel(X, Y);
            // The comparison adds 0 or 1. A pixel of red 100, green 140, blue 200 counts, as 200
            // exceeds both 160 and 170; any grey fails, its three values being equal.
            Count += qBlue(P) > qRed(P) + 60 && qBlue(P) > qGreen(P) + 30;
        }
    return Count;
}

TEST_F(SoundsDialog, ScreenshotWithTheBasicSchemeShowsItsGlyphs) {
    MeasureInterfaceFont();
    // The program's small-icon strip, which start-up loads with the shared graphics.
    const bool HadGlyphs = SharedGlyphs != nullptr;
    // Loaded here just when nobody has done so before, and freed at the end under the same
    // condition, so that glyphs belonging to others survive the test.
    if (!HadGlyphs) LoadSharedGlyphs();
    InstallBasicScheme();
    M().Settings.SoundScheme = "Basic.qsd";
    M().Settings.DisabledEvents = {1001};
    TSoundSettingsForm F;
    F.show();
    EXPECT_EQ(F.SchemeEdt->text(), "Basic.qsd");
    // Selects a row that is not measured: a blue selection bar would otherwise be counted as part
    // of a glyph.
    F.EventLstBx->setCurrentRow(RowOf(F, 1002));
    QApplication::processEvents();
    const QImage Shot = F.grab().toImage();
    // The item's rectangle is in the list viewport's coordinates while the picture is of the whole
    // form, so its corner is mapped first. The width takes in just the left end of the row.
    auto GlyphArea = [&](int32_t Id) {
        const QRect Item = F.EventLstBx->visualItemRect(F.EventLstBx->item(RowOf(F, Id)));
        const QPoint At = F.EventLstBx->viewport()->mapTo(&F, Item.topLeft());
        return QRect(At.x(), At.y(), ScaleToUIFont(3) + 18, Item.height());
    };
    EXPECT_GT(BluePixels(Shot, GlyphArea(1000)), 15);   // a sound of the scheme
    EXPECT_EQ(BluePixels(Shot, GlyphArea(200)), 0);     // no sound
    EXPECT_EQ(BluePixels(Shot, GlyphArea(1001)), 0);    // disabled: grey with a red stroke
    EXPECT_TRUE(Shot.save(ScreenshotPath("sounds-dialog.png")));
    if (!HadGlyphs) FreeSharedGlyphs();
}

TEST(AboutBox, ShowsNameVersionCipherAndAcknowledgements) {
    TAboutForm F;
    EXPECT_EQ(F.windowTitle(), "About Quenvale Word Processor");
    const std::string Text = AboutText();
    // rfind with position 0 can match at the start alone, so this checks how the text begins.
    EXPECT_EQ(Text.rfind("Quenvale Word Processor (version " + ProgramVersionText() + ")\rCipher strength: 256-bit\r\r", 0), 0u);
    EXPECT_EQ(ProgramVersionText(), "1.0.3.0");
    for (const char* Name : {"PC1", "libjpeg-turbo", "zlib", "Qt", "icon themes"})
        EXPECT_NE(Text.find(Name), std::string::npos) << Name;
    // The text separates its lines with CR and the label with LF; equal counts show that no line
    // break was lost on the way.
    EXPECT_EQ(F.Lbl->text().count('\n'), QString::fromStdString(Text).count('\r'));
    // The program's picture at the top left, the text beside it.
    F.show();
    QApplication::processEvents();
    const QImage Shot = F.grab().toImage();
    // The square has 16384 pixels, so the picture must be blue in roughly an eighth of them.
    EXPECT_GT(BluePixels(Shot, QRect(ScaleToUIFont(10), ScaleToUIFont(10), 128, 128)), 2000);
    EXPECT_GT(InkPixels(Shot, F.Lbl->geometry()), 200);
    EXPECT_TRUE(Shot.save(ScreenshotPath("about-box.png")));
}

} // namespace QV_FILE_NS
} // namespace qv::test
