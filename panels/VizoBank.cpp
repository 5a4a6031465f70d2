#include "panels/VizoBank.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/RecordedSteps.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "document/Shape.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/SaveCommands.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "panels/ClipHistory.h"
#include "platform/Application.h"
#include "panels/StyleEditing.h"
#include "platform/Clipboard.h"
#include "platform/Exception.h"
#include "shell/ClipboardManager.h"
#include "shell/DocDisp.h"
#include "shell/Emergency.h"
#include "shell/IdleWork.h"
#include "shell/Sounds.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace qv {

namespace {

constexpr uint8_t VbPasteKind = 15, VbTypeTextKind = 13, VbPasteEditKind = 14;
constexpr uint8_t VbFormatParagraphsKind = 1, VbFormatFontKind = 2;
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
    TDoc* Template = GetTemplateDoc(VizoBankTemplateName, Owned);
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

// The formats of the first style (Normal) of the template that new documents of
// the format use; false when no such template can be had.
bool VbNormalStyleFormats(int32_t Format, TCharFormat& Chars, TParFormat& Pars) {
    bool Owned = false;
    TDoc* Template = GetTemplateDoc(DefaultTemplateName(Format), Owned);
    if (!Template) return false;
    const TStyle* Normal = Template->Styles ? Template->Styles->At(0) : nullptr;
    if (Normal) {
        Chars = DefaultCharFormat;
        Pars = DefaultParFormat;
        Normal->GetEffectiveFormats(&Chars, &Pars, 0);
    }
    if (Owned) delete Template;
    return Normal != nullptr;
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

// The bank takes from its template, as steps of the operation being recorded: the
// first section's format and page, the style sheet (with copies of the lists its
// styles use), and the first paragraph's paragraph and character formats.
void VbTakeTemplateFormats(TDoc& D) {
    std::unique_ptr<TDoc> Template = VbDocFromTemplate();
    if (!Template || Template->ParCount() == 0) return;
    const int32_t LastPar = std::max(0, D.LastParOfStory(stMain));
    if (const TSection* From = Template->SectionOfPar(0)) {
        const TFormatSectOperation::TBlock Block{From->SectFormat, From->PageNumberStyle, From->PageNumberStart};
        D.UpdateSectionRanges();
        std::vector<TFormatSectOperation::TBlock> Blocks;
        for (const auto& S : D.Sections)
            if (S->LastPar >= 0 && S->FirstPar <= LastPar) Blocks.push_back(Block);
        if (Blocks.empty() && !D.Sections.empty()) Blocks.push_back(Block);
        if (!Blocks.empty())
            TSubOperation::Perform(std::make_unique<TFormatSectOperation>(D, 0, LastPar, false, std::move(Blocks)));
        D.ChangePageParams(From->PageParams, 0, LastPar);
    }
    if (Template->Styles && D.Styles) {
        auto Info = std::make_unique<TFormatStyleListInfo>();
        Info->NewStyles = std::make_unique<TStyleList>(&D);
        Info->NewStyles->AssignStyles(*Template->Styles);
        const size_t ListsBefore = D.Lists.size();
        CopyForeignStyleLists(*Info->NewStyles, D);
        if (D.Lists.size() > ListsBefore) {
            std::vector<TAutoList*> Copies;
            for (size_t I = ListsBefore; I < D.Lists.size(); ++I) Copies.push_back(D.Lists[I].get());
            // The copies are in already: the step is recorded, not applied.
            D.AddSubOperation(std::make_unique<TImportListsOperation>(D, std::move(Copies)));
        }
        TSubOperation::Perform(std::make_unique<TFormatStyleListOperation>(D, std::move(Info)));
    }
    TParFormat Par = Template->Pars[0]->ParFormat;
    const int32_t StyleIndex = GetParFormatField(Par, paStyle);
    const TStyle* Mine = D.Styles ? D.Styles->At(StyleIndex) : nullptr;
    const TStyle* Theirs = Template->Styles ? Template->Styles->At(StyleIndex) : nullptr;
    if (!Mine || !Theirs || Mine->Name != Theirs->Name) SetParFormatField(Par, paStyle, 0);
    // A list of the template's own is not the bank's.
    const int32_t ListRef = GetParFormatField(Par, paList);
    if (ListRef != 0 && ListRef != UnsetInt32 &&
        std::none_of(D.Lists.begin(), D.Lists.end(), [ListRef](const std::unique_ptr<TAutoList>& L) { return L->Ref() == ListRef; })) {
        SetParFormatField(Par, paList, 0);
        SetParFormatField(Par, paListLevel, UnsetInt32);
    }
    const TCharFormat Chars = Template->GetParCharFormat(0, 0);
    TDocRange First;
    RangeFromOffsets(0, 0, 0, D.ParLength(0), First);
    D.FormatParagraphs(nullptr, &First, Par);
    D.FormatFont(nullptr, &First, Chars, 0);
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
    // Several ranges show their progress, one step per range.
    struct TProgress {
        bool Shown = false;
        int32_t Done = 0, Total = 0;
        ~TProgress() {
            if (Shown) EndProgress(Done == Total);
        }
    } Progress;
    if (Several) {
        Progress.Total = int32_t(Ranges.size());
        BeginProgress(Progress.Total, FormatMessage("Performing %s ...", OperationName(VbPasteOperationName)));
        Progress.Shown = true;
    }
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
        if (Several) {
            Target.ClearSelection(0);
            SetProgressPosition(++Progress.Done);
        }
    }
}

void TVizoBank::Clear() {
    if (!HoldsContent()) return;
    TDoc& D = *Doc;
    D.ClearSelection(0);
    auto Operation = std::make_unique<TOperation>(D, VbClearOperationName);
    RecordSteps(D, *Operation, [&D] {
        TDocPos Start, End = VbEndOfText(D);
        MakePos(0, 0, Start);
        D.DeleteFragment(nullptr, Start, End, dfAllowFinalMark);
        // What the deletion leaves behind (a table, a section break) goes too, and
        // the first section's headers and footers with it.
        if (D.StoryParCounts[stMain] > 1) {
            if (TSection* First = D.SectionOfPar(0);
                First && std::any_of(First->HeaderFooters.begin(), First->HeaderFooters.end(), [](TField* F) { return F; }))
                TSubOperation::Perform(std::make_unique<TChangeSectHeadersOperation>(
                    D, First, std::array<TField*, HeaderFooterSlotCount>{}));
            TDocPos Second, Last = VbEndOfText(D);
            MakePos(1, 0, Second);
            Last.Offset = D.ParLength(Last.Par);
            D.DeleteFragment(nullptr, Second, Last, dfAllowFinalMark);
        }
        VbTakeTemplateFormats(D);
        // The properties that describe the content go with it.
        TDocProps Props = D.DocProps;
        Props.Title.clear();
        Props.Subject.clear();
        Props.Keywords.clear();
        Props.Comments.clear();
        if (!Props.Author.empty()) Props.Author = Utf8ToWide(UserNameOption());
        D.ChangeDocProps(Props);
    });
    TDocPos Home;
    MakePos(0, 0, Home);
    D.ClearSelection(0);
    D.Caret = Home;
    if (Operation->Steps.empty()) return;
    D.CurrentPostActions().CaretAfter = Home;
    D.CurrentPostActions().SelectionAfter->Clear();
    if (!D.Switch(dsHeadless)) D.PostEditUpdate();
    D.CommitOperation(std::move(Operation));
    D.SetSwitch(dsEditCommitted, true);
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
    // Every step that records an operation is chained to the one recorded before
    // it, so that one Undo takes the whole collection back.
    bool Chained = false;
    if (!Empty && !Target.HasSelection()) Chained = VbTypeParagraphMark(Target);
    auto Perform = [&Target, &Chained](uint8_t Kind, std::initializer_list<void*> Params) {
        if (Chained) Target.PerformChainedEdit(Kind, Params);
        else Target.PerformEdit(Kind, Params);
        Chained = Chained || Target.Switch(dsEditCommitted);
    };

    const bool Plain = (EditFlagsOption() & VbCollectPlainTextBit) != 0;
    if (!Plain) {
        // Rich content comes in with the Normal style of the template that new
        // documents of its kind use.
        TCharFormat Chars;
        TParFormat Pars;
        if (VbNormalStyleFormats(PlainOnly ? dfText : dfRtf, Chars, Pars)) {
            uint8_t Flags = 0;
            Perform(VbFormatFontKind, {nullptr, nullptr, &Chars, &Flags});
            Perform(VbFormatParagraphsKind, {nullptr, nullptr, &Pars});
        }
    }
    TPasteData Data;
    Data.Kind = 0;
    Data.Command = Plain ? pcPasteAsEnvironment : pcPaste;
    Data.DropSource = &Snapshot;
    Perform(VbPasteEditKind, {&Data});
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
    if (TDocDispatcher* D = DocDispatcher()) {
        D->Hooks.VizoBankDoc = [] { return ClipboardManager().GetVizoBank().Doc.get(); };
        // A bank shown when the program last closed shows again once start-up is
        // over; the document that was to be active stays active.
        D->Hooks.ShowVizoBankAtIdle = [] {
            QueueCall([] {
                TDocDispatcher* D = DocDispatcher();
                if (!D || (CheckedStateHooks().VizoWindowShown && CheckedStateHooks().VizoWindowShown())) return;
                TDoc* Active = ActiveDoc();
                CommandManager().ExecuteCommand(6400);
                if (Active && D->Contains(Active)) D->ActivateDoc(*Active);
            });
        };
    }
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
