// What the menus' special items read of the active document and the program:
// the Undo and Redo captions, the items shown only when there is something to
// act on, and the counts and names in the captions of what lies at the selection.
#include "shell/MenuStateHooks.h"

#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Formats.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/ContextMenu.h"
#include "panels/PictureFormatForm.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"
#include "tables_fields/FieldForm.h"

#include <QApplication>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace {

TDoc* MshDoc() { return CurrentDoc(); }

// The document fills a list with the selected objects of the kind asked for, and only the list's
// size is used. The callers below pass 1 for pictures and 2 for horizontal lines; without a
// document the answer is 0.
int32_t MshSelectedObjects(int Kind) {
    TDoc* Doc = MshDoc();
    if (!Doc) return 0;
    std::vector<TShape*> Objects;
    Doc->CollectSelectedObjects(&Objects, nullptr, uint8_t(Kind));
    return int32_t(Objects.size());
}

// The document's per-kind lists of what touches the selection or the caret,
// brought up to date (they are recomputed whenever asked).
TDoc* MshCollected() {
    TDoc* Doc = MshDoc();
    if (Doc) Doc->CollectSelectionFields(255);
    return Doc;
}

std::string MshAnsiCaption(const AnsiString& Text) { return WideToUtf8(AnsiToWide(Text)); }

// The first field of the context menu's field section: its keyword, and for a
// style or page reference the style or bookmark it names.
std::string MshFieldCaption(TDoc& Doc, const TField& F) {
    // A page reference to the bookmark Intro gives the keyword followed by - "Intro". For other
    // field types, or when the parser finds no name, Name stays empty and the keyword stands
    // alone.
    std::string Caption = FieldTypeKeyword(F.FieldType);
    AnsiString Name;
    if (F.FieldType == ftStyleRef) {
        int32_t Style = -1;
        bool Number = false;
        ParseStyleRefFieldCode(*Doc.Styles, F.CodeText, Style, Number, Name);
    } else if (F.FieldType == ftPageRef) {
        ParsePageRefFieldCode(F.CodeText, nullptr, nullptr, Name);
    }
    if (!Name.empty()) Caption += " - \"" + MshAnsiCaption(Name) + "\"";
    return Caption;
}

// The type, count and caption answers below go through this one list, so they speak of the same
// fields in the same order.
std::vector<TField*> MshContextFields() {
    TDoc* Doc = MshDoc();
    return Doc ? ContextFields(*Doc, LastContextFieldType()) : std::vector<TField*>{};
}

} // namespace

// The answers look up the current document when they are called, not here, so one installation
// lasts while documents open, close and change places. Without a document they fall back to an
// empty string, 0, -1 or false.
void InstallMenuStateHooks() {
    TMenuStateHooks& H = MenuStateHooks();
    H.UndoOperationName = [](bool Redo) -> std::string {
        TDoc* Doc = MshDoc();
        if (!Doc) return {};
        // UndoIndex is the entry Undo would take back and the one after it is what Redo would
        // repeat. With UndoIndex 2 and four entries, Undo reads entry 2 and Redo entry 3; at
        // UndoIndex 3, Redo asks for entry 4 and gets an empty name. At -1 there is nothing to
        // undo, yet Redo still finds entry 0.
        const int32_t Index = Redo ? Doc->UndoIndex + 1 : Doc->UndoIndex;
        if (Index < 0 || Index >= int32_t(Doc->UndoList.size())) return {};
        const char* Name = OperationName(Doc->UndoList[size_t(Index)]->NameIndex);
        // A string must not be built from a null pointer, so an operation without a name gives an
        // empty one.
        return Name ? Name : "";
    };
    H.HasBookmarks = [] {
        TDoc* Doc = MshDoc();
        if (!Doc) return false;
        Doc->RebuildFieldIndex();
        return !Doc->Bookmarks.empty();
    };
    H.LanguageHistoryExists = [] { return !LangManager().History.empty(); };
    H.SelectedPictures = [] { return MshSelectedObjects(1); };
    H.SelectedHorizontalLines = [] { return MshSelectedObjects(2); };
    // -1 covers three cases: no document, no paragraph at the caret, and a paragraph without a
    // section break. Callers have to test for it before using the value as a break kind.
    H.SectionBreakKindAtCaret = []() -> int32_t {
        TDoc* Doc = MshDoc();
        const TPar* P = Doc ? Doc->Par(Doc->Caret.Par) : nullptr;
        const TSection* S = P ? P->SectionBreak() : nullptr;
        return S ? int32_t(S->SectFormat.BreakKind) : -1;
    };
    // The active document comes first and the loop leaves it out, so it isn't listed twice. With
    // A, B and C open and B active the order is B, A, C. Without a dispatcher the list is empty.
    H.OpenDocumentNames = [] {
        std::vector<std::string> Names;
        TDocDispatcher* D = DocDispatcher();
        TDoc* Active = MshDoc();
        if (!D) return Names;
        if (Active) Names.push_back(Active->DocFileName);
        for (TDoc* Doc : D->Documents())
            if (Doc != Active) Names.push_back(Doc->DocFileName);
        return Names;
    };
    H.SideBySide = [] { return DocDispatcher() && DocDispatcher()->SideBySideOn(); };
    H.SelectedDocBarButtons = [] { return DocDispatcher() ? int32_t(DocDispatcher()->SelectedDocs.size()) : 0; };
    H.DocBarAlign = [] { return int32_t(Options.View.DocBarAlign); };
    H.DefaultNewFormat = [] { return Options.General.DefDocTemplates.DefDocFmt; };
    H.RecentPicturesExist = [] { return !OptionsHolder().FileLists[flInsertPictureFiles].Items.empty(); };
    H.OverwriteMode = [] { return TypingMode() == 1; };
    H.ScreenDpi = [] { return int(::qv::ScreenDpi); };
    // A picture format window that exists but is hidden doesn't count as open.
    H.PictureDialogOpen = [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible() && dynamic_cast<TShpFormatForm*>(W)) return true;
        return false;
    };

    // The spelling menu's items: the language and the spellchecker of the word
    // the menu was opened for.
    H.SpellLanguageName = []() -> std::string {
        if (!SpellcheckManagerExists()) return {};
        return GetLanguageDisplayName(SpellcheckManager().WordAtCaret.Language);
    };
    H.HasIgnoredWords = [] {
        if (!SpellcheckManagerExists()) return false;
        const TSpellchecker* S = SpellcheckManager().WordAtCaret.Spellchecker;
        return S && S->SessionLexicon && S->SessionLexicon->Count() > 0;
    };

    // The paragraph items: what the Add/Remove Spacing and list commands act on.
    H.SpaceBeforeAfter = [] {
        // The values come from the format the paragraphs have in common, taken over the selection
        // or, without one, the caret's paragraph. They are passed on as read, including the unset
        // marker.
        TDoc* Doc = MshDoc();
        if (!Doc) return std::pair<int32_t, int32_t>(0, 0);
        TPooledFragment Pars = Doc->SelectionOrCaretPar();
        const TParFormat F = Doc->GetCommonParFormat(*Pars);
        return std::pair<int32_t, int32_t>(GetParFormatField(F, paSpaceBefore), GetParFormatField(F, paSpaceAfter));
    };
    H.SelectionListMultilevel = [] {
        TDoc* Doc = MshDoc();
        if (!Doc) return false;
        TPooledFragment Pars = Doc->SelectionOrCaretPar();
        const int32_t Ref = GetParFormatField(Doc->GetCommonParFormat(*Pars), paList);
        // 0 means no list and UnsetInt32 no common value, so neither may be looked up as a list
        // reference.
        const TAutoList* List = Ref != UnsetInt32 && Ref != 0 ? ListOfRef(Ref) : nullptr;
        return List && List->SingleLevel == 0;
    };

    // What lies at the selection: the context menu's sections and their counts.
    H.FirstFieldType = [] {
        const std::vector<TField*> Fields = MshContextFields();
        return Fields.empty() ? -1 : int32_t(Fields.front()->FieldType);
    };
    // A type has properties when some row of the field choice table carries it; the table is
    // searched to the first match.
    H.FieldHasProperties = [](int32_t Type) {
        for (int Row = 0; Row < FieldChoiceCount; ++Row)
            if (FieldChoice(Row).Type == Type) return true;
        return false;
    };
    H.CollectedFields = [] { return int32_t(MshContextFields().size()); };
    H.FirstFieldCaption = []() -> std::string {
        TDoc* Doc = MshDoc();
        const std::vector<TField*> Fields = MshContextFields();
        return Doc && !Fields.empty() ? MshFieldCaption(*Doc, *Fields.front()) : std::string();
    };
    H.CollectedHyperlinks = [] {
        TDoc* Doc = MshCollected();
        return Doc ? int32_t(Doc->SelHyperlinks.size()) : 0;
    };
    H.CollectedNotes = [](bool Endnotes) {
        TDoc* Doc = MshCollected();
        return Doc ? int32_t((Endnotes ? Doc->SelEndnotes : Doc->SelFootnotes).size()) : 0;
    };
    // This copies the function set just above, so it has to come after it. Replacing
    // CollectedNotes later would leave this copy as it is.
    H.NotesAroundSelection = H.CollectedNotes;
    // Tells where the caret's paragraph itself lies, unlike CollectedNotes, which counts the notes
    // touched by the selection.
    H.CaretInNoteStory = [](bool Endnotes) {
        TDoc* Doc = MshDoc();
        return Doc && Doc->StoryOfPar(Doc->Caret.Par) == (Endnotes ? stEndnotes : stFootnotes);
    };
    H.CollectedDropCaps = [] {
        TDoc* Doc = MshCollected();
        return Doc ? int32_t(Doc->SelDropCaps.size()) : 0;
    };
    H.CollectedHeadings = [] {
        TDoc* Doc = MshCollected();
        return Doc ? int32_t(Doc->SelHeadings.size()) : 0;
    };
}

} // namespace qv
