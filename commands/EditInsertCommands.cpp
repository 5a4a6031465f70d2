// The insert, clip and save-selection commands of the editing group.
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/EditUnits.h"
#include "commands/PictureCommandServices.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "files/SaveSelection.h"
#include "foundation/Constants.h"
#include "foundation/DateFormats.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "shell/Sounds.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

constexpr int32_t EiSoundDateTime = 2460;
constexpr uint32_t EiEditSmartSpacingBit = 0x20;
constexpr int32_t EiInternalHrWithoutDialogBit = 0x8;
const char* const EiCaseSwitches[5] = {"", "Upper", "Lower", "FirstCap", "Caps"};

bool EiRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

bool EiWordChar(char16_t C) { return C >= u'0' && (C > 0x7F || (C | 0x20) >= u'a' || C <= u'9'); }

WideString EiApplyCase(const WideString& Text, uint8_t Case, uint16_t Lang) {
    switch (Case) {
    case 1: return UpperCaseText(Text, Lang);
    case 2: return LowerCaseText(Text, Lang);
    case 3: {
        if (Text.empty()) return Text;
        return UpperCaseText(Text.substr(0, 1), Lang) + Text.substr(1);
    }
    case 4: {
        WideString Out;
        bool InWord = false;
        for (char16_t C : Text) {
            const bool Word = EiWordChar(C) && !(C >= 0x2000 && C <= 0x206F);
            Out += Word && !InWord ? UpperCaseText(WideString(1, C), Lang) : WideString(1, C);
            InWord = Word;
        }
        return Out;
    }
    default: return Text;
    }
}

// The field code of a date or time field: the picture, then the case switch.
WideString EiDateFieldArgument(const AnsiString& Format, uint8_t Case) {
    WideString Code = u"\\@ \"" + EscapeFieldArg(AnsiToWide(ExpandLocaleDateFormat(Format))) + u"\"";
    if (Case >= 1 && Case <= 4) Code += u" \\* " + AnsiToWide(EiCaseSwitches[Case]);
    return Code;
}

// Date and time insertion with the preset format Index of the language at the
// caret (or, for 3520, of the language chosen in the dialog: its format used last).
void EiInsertDateTime(TDoc& Doc, int32_t Which, uint16_t ChosenLang = 0) {
    const uint16_t Lang = ChosenLang ? ChosenLang : Doc.LanguageAtCaret();
    TDateTimeFormatInfo& Info = DateTimeFormatInfo();
    TLangDateTimeFormatInfo* Entry = Info.LangInfo(Lang);
    if (!Entry) return;
    const int32_t Index = Which == 3520   ? Entry->LastDateFmt
                          : Which == 3540 ? Entry->DefDateFmt
                          : Which == 3560 ? Entry->DefTimeFmt
                                          : Which - 4260;
    const int Group = DateTimePresetGroup(Lang);
    if (Index < 0 || Index >= DateTimeFormatCount(Group)) return;
    const AnsiString Format = Entry->FormatAt(Index);
    const uint8_t Case = Info.CaseFormat <= 4 ? Info.CaseFormat : 0;
    // The text or field takes the date language while it goes in.
    struct TLanguageScope {
        TDoc& D;
        uint16_t Saved;
        ~TLanguageScope() { D.FixedTypingLanguage = Saved; }
    } Scope{Doc, Doc.FixedTypingLanguage};
    Doc.FixedTypingLanguage = Lang;
    TStateSwitchGuard Language(Doc, dsFixedTypingLanguage, true);
    if (Info.UpdateFields) {
        uint8_t Type = Index < DateFormatCount(Group) ? ftDate : ftTime;
        WideString Argument = EiDateFieldArgument(Format, Case);
        Doc.PerformEdit(40, {&Type, &Argument});
    } else {
        WideString Text = FormatDateTimeLocaleW(CodePageToWide(Format, DefaultCodePage), Lang, NowDateTime());
        if (auto& NoBreak = EditCommandServices().DateBlanksNoBreak; NoBreak && NoBreak(Lang))
            std::replace(Text.begin(), Text.end(), u' ', char16_t(0xA0));
        Text = EiApplyCase(Text, Case, Lang);
        int32_t Flags = isUnicodeText;
        if (EditFlagsOption() & EiEditSmartSpacingBit) Flags |= isSmartSpacing;
        Doc.PerformEdit(13, {&Text, &Flags});
    }
    PlayEventSound(EiSoundDateTime);
}

// Insert file: the chosen files go in at the caret or over the selection, in the
// dialog's order; with several ranges selected only the first file goes in. The
// insertions are chained so that one Undo takes them all back.
void EiInsertFiles(TDoc& Doc) {
    TFileCommandServices& Fs = FileCommandServices();
    TOpenDocRequest Request;
    Request.Title = "Insert File";
    // The encoding question of plain-text files comes again for these files.
    const int32_t SavedEncoding = Options.LoadSave.TxtEncoding;
    Options.LoadSave.TxtEncoding = -1;
    const bool Chosen = Fs.RunOpenDialog(Request);
    if (!Chosen) Options.LoadSave.TxtEncoding = SavedEncoding;
    if (Chosen) {
        const int32_t Hint = Request.FilterIndex >= 1 && Request.FilterIndex <= dfDetect ? Request.FilterIndex - 1 : dfDetect;
        std::vector<std::string> Files = Request.Files;
        if (Doc.Selection && Doc.Selection->RangeCount() > 1 && Files.size() > 1) Files.resize(1);
        bool First = true;
        for (const std::string& File : Files) {
            TPasteData Data;
            Data.Kind = 1;
            Data.Command = pcPaste;
            Data.Path = File;
            Data.DocFormat = Hint;
            if (First) Doc.PerformEdit(14, {&Data});
            else Doc.PerformChainedEdit(14, {&Data});
            First = false;
        }
    }
    if (Fs.ForgetPreviewFile) Fs.ForgetPreviewFile();
    if (Fs.UpdateDocCaptions) Fs.UpdateDocCaptions();
}

// Save selection as: a selection of whole table cells is written as such (its
// table-selection kind goes with it) and the document's own kind comes back after.
void EiSaveSelection(TDoc& Doc) {
    TDocFileState& S = Doc.FileState;
    struct TKindScope {
        TDocFileState& S;
        int32_t Saved;
        ~TKindScope() { S.TableSelectionKind = Saved; }
    } Scope{S, S.TableSelectionKind};
    if (Doc.HasSelection() && Doc.FragmentIsWholeCells(*Doc.Selection)) S.TableSelectionKind = Doc.GetTableSelectionKind();
    SaveSelectionAs(Doc);
}

bool EiIsClipCommand(int32_t Id) {
    return Id == 5200 || Id == 5205 || Id == 5210 || Id == 5212 || Id == 5213 || Id == 5215 || Id == 5250 ||
           Id == 5260;
}

class TEditInsertUnit : public TEditCommandUnit {
public:
    bool Handles(int32_t Id) const override {
        if (Id >= 4260 && Id <= 4300) return true;
        switch (Id) {
        case 3520: case 3540: case 3560: case 3570: case 3571: case 3580: case 3590: case 3600:
        case 3605: case 3620: case 3680: case 3700: case 5100: case 5105: case 5200: case 5205:
        case 5210: case 5212: case 5213: case 5215: case 5250: case 5260:
            return true;
        default: return false;
        }
    }

    bool IsEnabled(TDoc* Doc, int32_t Id) override {
        if ((Id == 5100 || Id == 5105) && EditCommandServices().RunAddressBookCommand)
            return Id == 5105 || EditDefaultCheck(Doc);
        if (EiIsClipCommand(Id) && EditCommandServices().ClipCommand) return EditCommandServices().ClipCommand(Doc, Id, false);
        switch (Id) {
        // The Date & Time dialog comes from the table and field dialogs; the
        // open and save dialogs from the file commands; the horizontal-line
        // dialog, the address books and the Clip Library come with their own parts.
        case 3520:
            if (!EditCommandServices().ChooseDateTimeFormat) return EiRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        case 3620:
            if (!FileCommandServices().RunOpenDialog) return EiRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        case 3680:
            if (!SaveServices().RunSaveDialog) return EiRefuse(drNotAvailableYet);
            if (!Doc) return false;
            if (Doc->HasSelection()) return !Doc->SelectionOnRowEndsOnly() || EiRefuse(8);
            return !Doc->ShapeSelection.empty() || SelectionHasObjects(*Doc) || EiRefuse(7);
        case 3700:
            if (!SelectionSaveServices().RunPictureDialog) return EiRefuse(drNotAvailableYet);
            return (Doc && Doc->CollectSelectedObjects(nullptr, nullptr, 1) > 0) || EiRefuse(0);
        case 5100: case 5105: case 5200:
        case 5205: case 5210: case 5212: case 5213: case 5215: case 5250: case 5260:
            return EiRefuse(drNotAvailableYet);
        case 3580:
            if (!EditCommandServices().ShowInsertSymbolForm) return EiRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        case 3590:
            if (!(Options.Internal.Flags & EiInternalHrWithoutDialogBit) && !PictureCommandServices().RunHorizontalLineDialog)
                return EiRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        case 3600: case 3605:
            if (CommandManager().GroupMissingFor(204500)) return EiRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        default: return EditDefaultCheck(Doc);
        }
    }

    void Execute(TDoc* Doc, int32_t Id) override {
        if ((Id == 5100 || Id == 5105) && EditCommandServices().RunAddressBookCommand) {
            EditCommandServices().RunAddressBookCommand(Doc, Id);
            return;
        }
        if (EiIsClipCommand(Id) && EditCommandServices().ClipCommand) {
            EditCommandServices().ClipCommand(Doc, Id, true);
            return;
        }
        if (!Doc) return;
        TDoc& D = *Doc;
        if (Id == 3540 || Id == 3560 || (Id >= 4260 && Id <= 4300)) {
            EiInsertDateTime(D, Id);
            return;
        }
        switch (Id) {
        case 3520: {
            uint16_t Lang = 0;
            auto& Choose = EditCommandServices().ChooseDateTimeFormat;
            if (Choose && Choose(D, Lang)) EiInsertDateTime(D, Id, Lang);
            break;
        }
        case 3570: case 3571: {
            uint8_t Type = Id == 3570 ? ftPage : ftNumPages;
            WideString Empty;
            D.PerformEdit(40, {&Type, &Empty});
            break;
        }
        case 3590: InsertHorizontalLine(D); break;
        case 3580:
            if (EditCommandServices().ShowInsertSymbolForm) EditCommandServices().ShowInsertSymbolForm();
            break;
        case 3600: CommandManager().ExecuteValuedCommand(204500, nullptr); break;
        case 3605: {
            // The pictures of the Clip Library: the open dialog starts in its
            // "Images" folder, made when missing.
            const AnsiString Folder = AddTrailingBackslash(Options.ClipLib.ClipLibFolder) + "Images";
            CreateFolderTree(Folder);
            CommandManager().ExecuteValuedCommand(204500, &Folder);
            break;
        }
        case 3620: EiInsertFiles(D); break;
        case 3680: EiSaveSelection(D); break;
        case 3700: SaveSelectedPictures(D); break;
        default: break;
        }
    }

    static void InsertHorizontalLine(TDoc& D) {
        const std::string Rule = "{\\sp{\\sn fHorizRule}{\\sv 1}}";
        TShapeProps Line;
        Line.LoadFromRtf(Options.Internal.HRProps + Rule);
        // A stored default that gives neither colour, width nor alignment did not
        // read (the reader adds the height itself): the built-in one stands in.
        auto Read = [&Line] {
            for (int32_t Id : {int32_t(spFillColor), int32_t(spPctHR), int32_t(spAlignHR), int32_t(spDxWidthHR)})
                if (Line.HasProp(Id)) return true;
            return false;
        };
        if (!Read()) Line.LoadFromRtf(TInternalOptions{}.HRProps + Rule);
        if (!Read()) {
            // No RTF reader to read property text with: the built-in default as values.
            Line.SetProp(spFillColor, 8421504);
            Line.SetProp(spAlignHR, 1);
        }
        SetHorizontalLineProps(Line);
        if (!(Options.Internal.Flags & EiInternalHrWithoutDialogBit)) {
            const auto& Run = PictureCommandServices().RunHorizontalLineDialog;
            if (!Run || !Run(Line, HorizontalLineTextWidth(D))) return;
            SetHorizontalLineProps(Line);
        }
        const AnsiString Props = Line.SaveToRtf();
        AnsiString Before, After;
        if (!D.HasSelection()) {
            if (D.Caret.Offset > 0) Before = "\\\r";
            if (D.Caret.Offset < D.ParLength(D.Caret.Par) - 1) After = "\\\r\\\r";
        }
        const AnsiString Rtf = "{\\rtf1\\ansi" + Before + "{\\pict{\\*\\picprop" + Props + "}}" + After + "}";
        TPasteData Data;
        Data.Kind = 2;
        Data.Command = 3360;
        Data.Buffer.AssignText(Rtf);
        D.NextOperationName = 66;
        D.PerformEdit(14, {&Data});
    }
};

} // namespace

void InstallEditInsertCommands() { AddEditCommandUnit(std::make_unique<TEditInsertUnit>()); }

} // namespace qv
