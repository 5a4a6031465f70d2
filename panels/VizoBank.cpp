#include "panels/VizoBank.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/SaveCommands.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "panels/ClipHistory.h"
#include "platform/Clipboard.h"
#include "platform/Exception.h"
#include "shell/ClipboardManager.h"
#include "shell/DocDisp.h"
#include "shell/Emergency.h"
#include "shell/IdleWork.h"
#include "shell/Sounds.h"

#include <QApplication>

#include <algorithm>
#include <exception>

namespace qv {

namespace {

constexpr uint8_t VbPasteKind = 15, VbTypeTextKind = 13, VbPasteEditKind = 14, VbDeleteKind = 16;
constexpr uint8_t VbPasteOperationName = 13, VbClearOperationName = 20;
constexpr int32_t VbSoundAppend = 2380, VbSoundCut = 2385, VbSoundClear = 2400, VbSoundPaste = 2420;
constexpr uint8_t VbReasonInBank = 19, VbReasonEmpty = 20, VbReasonNoSelection = 7;
constexpr uint32_t VbCollectPlainTextBit = 0x200;

// The last position of the main text before its final mark.
TDocPos VbEndOfText(const TDoc& Doc) {
    const int32_t Last = Doc.LastParOfStory(stMain);
    TDocPos End;
    MakePos(Last, std::max(0, Doc.ParLength(Last) - 1), End);
    return End;
}

std::string VbWriteRtf(TDoc& Doc, const TDocRange& Range, uint8_t Flags) {
    TMemory Out;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Out;
    Request.Format = dfRtf;
    Request.Flags = uint8_t(dsfCopy | Flags);
    Request.Range = Range;
    Request.FileName = Doc.DocFileName;
    if (WriteDocument(Doc, Request) != WriteSucceeded) return {};
    return Out.AsText();
}

// The document the bank opens from: the template's main text, read anew so that
// the bank owns a document of its own.
std::unique_ptr<TDoc> VbDocFromTemplate() {
    auto Doc = std::make_unique<TDoc>(false);
    TDocDispatcher* D = DocDispatcher();
    bool Owned = false;
    // Without its file (a start that writes no templates) the bank takes the
    // built-in template, and nothing is reported.
    const std::string Path = TDocDispatcher::GetTemplatesFolder() + VizoBankTemplateName;
    if (D && !FileExists(Path) && TDocDispatcher::LoadBuiltinTemplate(Path, *Doc)) return Doc;
    TDoc* Template = D ? D->GetTemplateDoc(VizoBankTemplateName, Owned) : nullptr;
    bool Read = false;
    if (Template) {
        const std::string Rtf = VbWriteRtf(*Template, Template->GetMainTextRange(), 0);
        if (Owned) delete Template;
        Read = !Rtf.empty() && OpenRtfText(*Doc, Rtf);
    }
    if (!Read) {
        Doc = std::make_unique<TDoc>(false);
        Doc->InitNew();
    }
    return Doc;
}

// The bank keeps an undo history whether or not its window exists yet.
void VbMarkAsBank(TDoc& Doc) {
    Doc.FileState.VizoBank = true;
    Doc.FileState.ReadOnly = 0;
    Doc.DocFileName = VizoBankFileName();
    Doc.FormatId = dfRtf;
    Doc.SetSwitch(dsHeadless, false);
    Doc.SetSwitch(dsUntitled, false);
}

// One paste of RTF at the document's caret, replacing its selection.
void VbPasteRtf(TDoc& Doc, const std::string& Rtf, bool Chained) {
    TPasteData Data;
    Data.Kind = 2;
    Data.Command = pcPaste;
    Data.Buffer.AssignText(Rtf);
    Doc.NextOperationName = VbPasteOperationName;
    if (Chained) Doc.PerformChainedEdit(VbPasteEditKind, {&Data});
    else Doc.PerformEdit(VbPasteEditKind, {&Data});
    Doc.NextOperationName = 255;
}

// Types a paragraph mark at the caret; true when it went in.
bool VbTypeParagraphMark(TDoc& Doc) {
    WideString Mark(1, u'\r');
    int32_t Flags = isUnicodeText;
    Doc.NextOperationName = VbPasteOperationName;
    Doc.PerformEdit(VbTypeTextKind, {&Mark, &Flags});
    Doc.NextOperationName = 255;
    return Doc.Switch(dsEditCommitted);
}

// A scratch holding the ranges of the selection one after the other (a
// multiple or column selection gets a line end between them).
std::unique_ptr<TDoc> VbGatherRanges(TDoc& Source) {
    auto Scratch = std::make_unique<TDoc>(true);
    Scratch->InitNew();
    Scratch->FormatId = Source.FormatId;
    const int32_t Count = Source.Selection->RangeCount();
    for (int32_t I = 0; I < Count; ++I) {
        const TDocRange Range = *Source.Selection->GetRange(I);
        if (SamePos(Range.Start, Range.End)) continue;
        // A range inside the end-of-row paragraph of a table row holds nothing.
        if (Range.Start.Par == Range.End.Par && Source.IsTablePar(Range.Start.Par) && Source.IsRowEnd(Range.Start.Par))
            continue;
        Scratch->ClearSelection(0);
        Scratch->Caret = VbEndOfText(*Scratch);
        if (Count > 1 && Scratch->Caret.Offset > 0) {
            WideString Break = u"\r";
            int32_t Flags = isUnicodeText;
            Scratch->PerformEdit(VbTypeTextKind, {&Break, &Flags});
            Scratch->ClearSelection(0);
            Scratch->Caret = VbEndOfText(*Scratch);
        }
        const std::string Rtf = VbWriteRtf(Source, Range, 0);
        if (Rtf.empty()) return nullptr;
        VbPasteRtf(*Scratch, Rtf, false);
    }
    return Scratch;
}

// The part of a scratch to add: its main text without the final mark; an empty
// last paragraph gives its place to the previous paragraph's mark.
TDocRange VbScratchRange(const TDoc& Scratch) {
    TDocRange Range = Scratch.GetMainTextRange();
    Range.End = VbEndOfText(Scratch);
    if (Range.End.Offset == 0 && Range.End.Par > Range.Start.Par) {
        --Range.End.Par;
        Range.End.Offset = Scratch.ParLength(Range.End.Par);
    }
    return Range;
}

bool VbAddSelection(TVizoBank& Bank, TDoc& Source, bool Chained) {
    std::string Rtf;
    const bool ShapesOnly = !Source.HasSelection() && !Source.ShapeSelection.empty();
    if (ShapesOnly) {
        Rtf = VbWriteRtf(Source, Source.GetMainTextRange(), dsfSelectedShapesOnly);
    } else if (Source.HasSelection()) {
        std::unique_ptr<TDoc> Scratch = VbGatherRanges(Source);
        if (!Scratch) return false;
        Rtf = VbWriteRtf(*Scratch, VbScratchRange(*Scratch), 0);
    }
    if (Rtf.empty()) return false;
    VbPasteRtf(*Bank.Doc, Rtf, Chained);
    return Bank.Doc->Switch(dsEditCommitted);
}

void VbPasteKindBody(TEditCall& Call) {
    auto* Bank = static_cast<TVizoBank*>(Call.RawArg(0));
    if (!Bank) Bank = &ClipboardManager().GetVizoBank();
    VizoBankPasteKindBody(Call.Doc, *Bank);
}

// ---------------------------------------------------------------------------
// The commands

bool VbRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

bool VbIsBank(const TDoc& Doc) { return Doc.FileState.VizoBank; }

TVizoBank* VbLoaded() { return ClipboardManager().VizoBank.get(); }

bool VbCanAppend(TDoc* Doc) {
    if (!Doc) return false;
    if (VbIsBank(*Doc)) return VbRefuse(VbReasonInBank);
    if (!Doc->HasSelection() && Doc->ShapeSelection.empty()) return VbRefuse(VbReasonNoSelection);
    return true;
}

bool VbCommandEnabled(TDoc* Doc, int32_t Id) {
    TVizoBank* Bank = VbLoaded();
    switch (Id) {
    case 3440: case 3445: return VbCanAppend(Doc);
    case 3460: return Bank && Bank->HoldsContent() ? true : VbRefuse(VbReasonEmpty);
    case 3480:
        if (!Doc) return false;
        if (VbIsBank(*Doc)) return VbRefuse(VbReasonInBank);
        if (!Bank || (Bank->IsEmpty() && Bank->Doc->Shapes.empty())) return VbRefuse(VbReasonEmpty);
        return true;
    default: return false;
    }
}

// Append: the bank's caret goes to its end; a last paragraph with text gets a
// paragraph mark first, which the paste is chained to.
void VbAppend(TDoc& Source) {
    TVizoBank& Bank = ClipboardManager().GetVizoBank();
    TDoc& Target = *Bank.Doc;
    Target.ClearSelection(0);
    Target.Caret = VbEndOfText(Target);
    bool Chained = false;
    if (Target.Caret.Offset > 0) Chained = VbTypeParagraphMark(Target);
    VbAddSelection(Bank, Source, Chained);
    PlayEventSound(VbSoundAppend);
    RequestUIUpdate();
}

void VbCommandRun(TDoc* Doc, int32_t Id) {
    switch (Id) {
    case 3440:
        if (Doc) VbAppend(*Doc);
        break;
    case 3445:
        if (!Doc) break;
        VbAppend(*Doc);
        {
            TCurrentDocScope Scope(Doc);
            const uint8_t Kind = TableSelectionKindOf(*Doc);
            if (Kind >= 1 && Kind <= 3) CommandManager().ExecuteCommand(16150);
            else DeleteSelection(true);
        }
        if (!Doc->HasSelection()) PlayEventSound(VbSoundCut);
        break;
    case 3460:
        if (TVizoBank* Bank = VbLoaded()) {
            Bank->Clear();
            PlayEventSound(VbSoundClear);
        }
        break;
    case 3480:
        if (!Doc) break;
        try {
            ClipboardManager().GetVizoBank().PasteInto(*Doc);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& Error) {
            ShowErrorBox(std::string("The Varodu Vizo could not be pasted. Nothing was changed.\r\r") + Error.what());
            break;
        }
        PlayEventSound(VbSoundPaste);
        break;
    default: break;
    }
    RequestUIUpdate();
}

} // namespace

// ---------------------------------------------------------------------------

std::string VizoBankFileName() { return GetDataFolder(4) + "Varodu Vizo.rtf"; }

TVizoBank::TVizoBank(TDoc* Source) : SourceDoc(Source) {
    if (Source) {
        Doc = std::make_unique<TDoc>(false);
        Doc->InitNew();
        if (const TSection* Section = Source->SectionOfPar(0)) {
            TPageParams Params = Section->PageParams;
            TDocRange All = Doc->GetMainTextRange();
            Doc->PerformEdit(0, {&Params, &All});
        }
    } else {
        Doc = VbDocFromTemplate();
    }
    VbMarkAsBank(*Doc);
}

TVizoBank::~TVizoBank() {
    // The document leaves without any question about unsaved changes.
    if (Doc && DocDispatcher() && DocDispatcher()->Contains(Doc.get())) {
        try {
            DocDispatcher()->RemoveDoc(Doc.get(), true);
        } catch (...) {
        }
    }
}

bool TVizoBank::IsEmpty() const { return Doc->StoryParCounts[stMain] == 1 && Doc->ParLength(0) == 1; }

bool TVizoBank::HoldsContent() const { return !(IsEmpty() && !Doc->IsTablePar(0) && Doc->Shapes.empty()); }

bool TVizoBank::AddSelection(TDoc& Source) { return VbAddSelection(*this, Source, false); }

std::string TVizoBank::ContentAsRtf() const {
    TDocRange Range = Doc->GetMainTextRange();
    // The last paragraph's mark goes with the content only when shapes hang on it.
    const int32_t Last = Doc->LastParOfStory(stMain);
    const bool Anchors = std::any_of(Doc->Shapes.begin(), Doc->Shapes.end(),
                                     [&](const std::unique_ptr<TShape>& S) { return S && S->AnchorPar && S->AnchorPar == Doc->Par(Last); });
    if (!Anchors) Range.End = VbEndOfText(*Doc);
    return VbWriteRtf(*Doc, Range, 0);
}

void TVizoBank::PasteInto(TDoc& Target) {
    TVizoBank* Self = this;
    Target.PerformEdit(VbPasteKind, {Self});
}

void VizoBankPasteKindBody(TDoc& Target, TVizoBank& Bank) { Bank.PasteRanges(Target); }

void TVizoBank::PasteRanges(TDoc& Target) {
    const std::string Rtf = ContentAsRtf();
    if (Rtf.empty()) throw Exception("The content of the Varodu Vizo could not be written.");
    std::vector<TDocRange> Ranges;
    if (Target.HasSelection())
        for (int32_t I = 0; I < Target.Selection->RangeCount(); ++I) Ranges.push_back(*Target.Selection->GetRange(I));
    const bool Several = Ranges.size() > 1;
    if (Ranges.empty()) Ranges.push_back(TDocRange{Target.Caret, Target.Caret});
    if (Several) Target.ClearSelection(0);
    // From the last range to the first, so that the places still to fill stay put.
    for (int32_t I = int32_t(Ranges.size()) - 1; I >= 0; --I) {
        const TDocRange& R = Ranges[size_t(I)];
        if (Several) {
            Target.Selection->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
            Target.Caret = R.End;
        }
        if (BeforeRangePasted) BeforeRangePasted(Target, I);
        TPasteData Data;
        Data.Kind = 2;
        Data.Command = pcPaste;
        Data.Buffer.AssignText(Rtf);
        Target.Paste(Data);
        if (Several) Target.ClearSelection(0);
    }
}

void TVizoBank::Clear() {
    if (!HoldsContent()) return;
    TDocPos Start, End = VbEndOfText(*Doc);
    MakePos(0, 0, Start);
    int32_t Flags = dfAllowFinalMark;
    Doc->ClearSelection(0);
    Doc->NextOperationName = VbClearOperationName;
    Doc->PerformEdit(VbDeleteKind, {nullptr, &Start, &End, &Flags});
    Doc->NextOperationName = 255;
    // What the deletion leaves behind (a table, a section break) goes too.
    if (Doc->StoryParCounts[stMain] > 1) {
        TDocPos Second, Last = VbEndOfText(*Doc);
        MakePos(1, 0, Second);
        Last.Offset = Doc->ParLength(Last.Par);
        Doc->PerformChainedEdit(VbDeleteKind, {nullptr, &Second, &Last, &Flags});
    }
    Doc->ClearSelection(0);
    MakePos(0, 0, Doc->Caret);
}

// ---------------------------------------------------------------------------
// The manager's bank

TVizoBank& TClipboardManager::GetVizoBank() {
    if (VizoBank) return *VizoBank;
    auto Bank = std::make_unique<TVizoBank>(nullptr);
    const std::string Path = VizoBankFileName();
    if (FileExists(Path)) {
        auto Doc = std::make_unique<TDoc>(false);
        Doc->FileState.VizoBank = true;
        Doc->ViewMode = Options.ViewMode;
        TDocOpeningOptions Request;
        Request.Format = dfDetect;
        Request.FileName = Path;
        TOpenFlags Quiet;
        Quiet.NoPrompts = true;
        Quiet.NoCopyQuestion = true;
        Quiet.KeepStatusText = true;
        if (OpenDocument(*Doc, Request, Quiet)) {
            Doc->CloseFileHandle();
            VbMarkAsBank(*Doc);
            Doc->SetModified(false);
            Bank->Doc = std::move(Doc);
        }
    }
    VizoBank = std::move(Bank);
    return *VizoBank;
}

bool TClipboardManager::VizoBankLoaded() const { return VizoBank != nullptr; }

void TClipboardManager::FreeVizoBank() { VizoBank.reset(); }

bool SaveVizoBankIfModified() {
    TVizoBank* Bank = ClipboardManager().VizoBank.get();
    if (!Bank || !Bank->Doc->Modified || Bank->Doc->Switch(dsBeingWritten)) return true;
    return DocSave(*Bank->Doc) == srSaved;
}

// ---------------------------------------------------------------------------
// The collection

void CollectIntoVizoBank() {
    TClipboardManager& M = ClipboardManager();
    if (!M.IsOpen() || QApplication::activeModalWidget()) return;
    // What is pasted is what was on the clipboard now, whatever happens to the
    // clipboard while the question below waits for an answer.
    TClipboardSource Snapshot;
    for (int32_t Format : M.AvailableFormats)
        if (const std::string* Data = M.GetFormatData(Format)) Snapshot.SetData(Format, *Data);
    if (IsPrivateClipboardContent(Snapshot, M)) return;
    const bool PlainOnly = M.HasPlainTextOnly();

    TVizoBank& Bank = M.GetVizoBank();
    TDoc& Target = *Bank.Doc;
    // A copy made in the bank's own window is the bank's content already.
    if (ActiveDoc() == &Target && ClipboardOwnedByProgram()) return;

    const bool Empty = Bank.IsEmpty();
    TCurrentDocScope Scope(&Target);
    LeaveHeaderFooterEditing(Target);
    const TDocPos End = VbEndOfText(Target);
    if (Target.HasSelection() || !SamePos(Target.Caret, End)) {
        const int Answer = ShowOptionalMessageBox(OptionalMessages[33].Text, mkConfirmation, 33);
        if (Answer == mrCancel) return;
        if (Answer == mrYes) {
            Target.ClearSelection(0);
            Target.Caret = End;
        }
    }
    bool Chained = false;
    if (!Empty && !Target.HasSelection()) Chained = VbTypeParagraphMark(Target);

    const bool Plain = (EditFlagsOption() & VbCollectPlainTextBit) != 0;
    TPasteData Data;
    Data.Kind = 0;
    Data.Command = Plain ? pcPasteAsEnvironment : pcPaste;
    Data.DropSource = &Snapshot;
    (void)PlainOnly;
    if (Chained) Target.PerformChainedEdit(VbPasteEditKind, {&Data});
    else Target.PerformEdit(VbPasteEditKind, {&Data});
    PlayEventSound(VbSoundAppend);
}

// ---------------------------------------------------------------------------

void InstallVizoBank() {
    RegisterEditKind(VbPasteKind, VbPasteKindBody);
    EditCommandServices().VizoBankCommand = [](TDoc* Doc, int32_t Id, bool Run) {
        if (!Run) return VbCommandEnabled(Doc, Id);
        VbCommandRun(Doc, Id);
        return true;
    };
    if (TDocDispatcher* D = DocDispatcher()) D->Hooks.VizoBankDoc = [] { return ClipboardManager().GetVizoBank().Doc.get(); };
    FileCommandServices().LoadedVizoBank = []() -> TDoc* {
        TVizoBank* Bank = ClipboardManager().VizoBank.get();
        return Bank ? Bank->Doc.get() : nullptr;
    };
    EmergencyHooks().FreeVizoBank = [] { ClipboardManager().FreeVizoBank(); };
    CheckedStateHooks().VizoWindowShown = [] {
        TVizoBank* Bank = ClipboardManager().VizoBank.get();
        return Bank && DocDispatcher() && DocDispatcher()->Contains(Bank->Doc.get());
    };
    // The bank is saved with the safe copies, every "AutoSave" minutes.
    auto Previous = std::move(IdleWork().SafeCopyPass);
    IdleWork().SafeCopyPass = [Previous = std::move(Previous)](bool TenSecondsIdle) {
        if (Previous) Previous(TenSecondsIdle);
        SaveVizoBankIfModified();
    };
}

} // namespace qv
