// Styles brought in from the document's template or the built-in sheet when the
// document lacks them, and heading levels set through the heading styles.
#include "document/TemplateStyles.h"

#include "document/Doc.h"
#include "document/Operations.h"
#include "document/RecordedSteps.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/UndoSteps.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Style import and heading changes both end as steps of one operation. Missing built-in styles are
// gathered into a copy of the document's style list, which callers may still adjust before a
// sub-operation puts it into the document, so an import that finds nothing leaves the document
// untouched. Heading changes go paragraph by paragraph: the paragraph's current style decides
// whether another style is applied, perhaps after an import, or only the outline level is set.
// SetHeadingLevels joins an operation that is already open, or records and commits its own with
// caret and selection kept.
constexpr int32_t HeaderStyleId = 31;
constexpr int32_t FooterStyleId = 32;
constexpr uint8_t FormatParagraphName = 5;

// An unset or out-of-range stored level reads as 9, body text, so callers can rely on 0 to 9. P
// must be a valid paragraph index, as Pars is indexed unchecked.
int32_t TsParLevel(const TDoc& Doc, int32_t P) {
    const int32_t Level = GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paOutlineLevel);
    return Level >= 0 && Level <= 8 ? Level : 9;
}

const TStyle* TsStyleOfPar(const TDoc& Doc, int32_t P) {
    return Doc.Styles->At(GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paStyle));
}

void TsApplyStyle(TDoc& Doc, int32_t P, int32_t Style) {
    TDocRange R;
    RangeFromOffsets(P, 0, P, Doc.ParLength(P), R);
    Doc.ApplyStyle(nullptr, &R, nullptr, nullptr, true, Style);
}

// The level is the one field set on top of ClearParFormat, over the whole paragraph.
void TsSetOutlineLevel(TDoc& Doc, int32_t P, int32_t Level) {
    TParFormat F = ClearParFormat;
    SetParFormatField(F, paOutlineLevel, Level);
    TDocRange R;
    RangeFromOffsets(P, 0, P, Doc.ParLength(P), R);
    Doc.FormatParagraphs(nullptr, &R, F);
}

// A copy of the document's style list with every style of Ids it lacks: from
// Source first, then from the built-in sheet (those ids go to FromStandard);
// nullptr when nothing was missing.
std::unique_ptr<TFormatStyleListInfo> TsImportMissing(TDoc& Doc, const TStyleList* Source,
                                                      const std::vector<int32_t>& Ids,
                                                      std::vector<int32_t>& FromStandard) {
    auto Info = std::make_unique<TFormatStyleListInfo>();
    Info->NewStyles = std::make_unique<TStyleList>(&Doc);
    // Working on a copy lets the caller drop the result, or change the new styles, before anything
    // reaches the document.
    Info->NewStyles->AssignStyles(*Doc.Styles);
    bool Changed = false;
    auto ImportFrom = [&](const TStyleList& List, bool Standard) {
        TImportStylesInfo Import(&List);
        std::vector<int32_t> Taken;
        // The test runs against the copy, so the second pass asks the built-in sheet just for what
        // the first source did not supply.
        for (int32_t Id : Ids)
            if (Info->NewStyles->IndexOfBuiltIn(Id) < 0 && IndexOfBuiltInStyle(List, Id) >= 0) {
                Import.Requested.push_back(IndexOfBuiltInStyle(List, Id));
                Taken.push_back(Id);
            }
        // Taken is recorded only after an import that added something; otherwise FromStandard
        // would name styles that never came in.
        if (Import.Requested.empty() || !Info->NewStyles->ImportStyles(Import, false) || Import.Added.empty()) return;
        Changed = true;
        if (Standard) FromStandard.insert(FromStandard.end(), Taken.begin(), Taken.end());
    };
    // The document's own list cannot supply what it lacks.
    if (Source && Source != Doc.Styles.get()) ImportFrom(*Source, false);
    ImportFrom(StyleManager().Standard, true);
    if (!Changed) return nullptr;
    return Info;
}

// The heading style of built-in id Id, brought in when missing: from the template
// without its based-on link, else from the built-in sheet.
int32_t TsEnsureHeadingStyle(TDoc& Doc, int32_t Id) {
    const int32_t Have = Doc.Styles->IndexOfBuiltIn(Id);
    if (Have >= 0) return Have;
    bool Owned = false;
    TDoc* Template = OpenDocTemplate(Doc, Owned);
    // Frees a template loaded for this call on every return path; an already open one is left
    // alone because Freed then holds nullptr.
    std::unique_ptr<TDoc> Freed(Owned ? Template : nullptr);
    std::vector<int32_t> Standard;
    std::unique_ptr<TFormatStyleListInfo> Info =
        TsImportMissing(Doc, Template ? Template->Styles.get() : nullptr, {Id}, Standard);
    // With -1 the caller falls back to setting the outline level alone.
    if (!Info) return -1;
    // Info exists only if one of the sources added the style, so an empty Standard means that it
    // came from the template.
    if (Standard.empty())
        if (TStyle* S = Info->NewStyles->At(Info->NewStyles->IndexOfBuiltIn(Id))) S->BasedOn = -1;
    TSubOperation::Perform(std::make_unique<TFormatStyleListOperation>(Doc, std::move(Info)));
    // Looked up afresh, as Info now belongs to the operation.
    return Doc.Styles->IndexOfBuiltIn(Id);
}

// One paragraph's new level (the paragraph's style S decides how).
void TsSetParHeadingLevel(TDoc& Doc, int32_t P, int32_t Level) {
    const TStyle* S = TsStyleOfPar(Doc, P);
    // Body text: a style that itself carries a heading level is first replaced by style 0. The
    // level is then read again, and 9 is set directly only if the paragraph still shows a heading
    // level, for example one set on the paragraph itself.
    if (Level >= 9) {
        const int32_t Own = S ? GetParFormatField(S->ParFormat, paOutlineLevel) : UnsetInt32;
        if (Own >= 0 && Own <= 8) TsApplyStyle(Doc, P, 0);
        if (TsParLevel(Doc, P) != 9) TsSetOutlineLevel(Doc, P, 9);
        return;
    }
    // Built-in heading ids are one higher than the level: level 2 asks for id 3. S is not read
    // after TsEnsureHeadingStyle, which may change the style list.
    if (S && BuiltInIdOfStyle(*S) >= 1 && BuiltInIdOfStyle(*S) <= 9) {
        const int32_t Style = TsEnsureHeadingStyle(Doc, Level + 1);
        if (Style >= 0) TsApplyStyle(Doc, P, Style);
        else TsSetOutlineLevel(Doc, P, Level);
        return;
    }
    // "Chapter 2" at level 1 becomes "Chapter 1" at level 0 when that style exists
    // with that level.
    const int32_t Current = TsParLevel(Doc, P);
    // Current and Level are both 0 to 8 here, so '1' plus either is a digit from '1' to '9'.
    if (S && Current != 9 && !S->Name.empty() && S->Name.back() == char('1' + Current)) {
        const AnsiString Sibling = S->Name.substr(0, S->Name.size() - 1) + char('1' + Level);
        const int32_t Index = Doc.Styles->IndexOfName(Sibling);
        const TStyle* Found = Doc.Styles->At(Index);
        // A sibling that matches by name but carries another level is passed over, and the outline
        // level is set instead.
        if (Found && GetParFormatField(Found->ParFormat, paOutlineLevel) == Level) {
            TsApplyStyle(Doc, P, Index);
            return;
        }
    }
    TsSetOutlineLevel(Doc, P, Level);
}

} // namespace

// The style's own id wins over its name. Names are compared with only A-Z folded ('H' 72 becomes
// 'h' 104), and the first match in the table is returned.
int32_t BuiltInIdOfStyle(const TStyle& Style) {
    if (Style.BuiltInId >= 0) return Style.BuiltInId;
    auto Lower = [](std::string T) {
        for (char& C : T)
            if (C >= 'A' && C <= 'Z') C = char(C + 32);
        return T;
    };
    const std::string Name = Lower(Style.Name);
    for (int32_t Id = 0; Id < BuiltInStyleCount; ++Id)
        if (Name == Lower(BuiltInStyleNames[Id])) return Id;
    return -1;
}

int32_t HeadingStyleLevel(const TStyle* Style) {
    const int32_t Id = Style ? BuiltInIdOfStyle(*Style) : -1;
    return Id >= 1 && Id <= 9 ? Id : 0;
}

int32_t IndexOfBuiltInStyle(const TStyleList& List, int32_t Id) {
    const int32_t Index = List.IndexOfBuiltIn(Id);
    // Also keeps ids outside the table from indexing BuiltInStyleNames.
    if (Index >= 0 || Id < 0 || Id >= BuiltInStyleCount) return Index;
    const int32_t Named = List.IndexOfName(BuiltInStyleNames[Id]);
    // A style that bears the name but has a different built-in id of its own does not count as a
    // match.
    return Named >= 0 && List.At(Named)->BuiltInId < 0 ? Named : -1;
}

TDoc* OpenDocTemplate(TDoc& Doc, bool& Owned) {
    // Set before any return, so a caller never frees something after a nullptr result.
    Owned = false;
    if (Doc.IsTemplate()) return nullptr;
    TDoc* Template = GetTemplateDoc(DefaultTemplateName(Doc.FormatId), Owned);
    if (Template == &Doc) {
        // Owned must be false here: callers free an owned template, and this one is Doc itself.
        Owned = false;
        return nullptr;
    }
    return Template;
}

bool ImportMissingBuiltInStyles(TDoc& Doc, const TStyleList* Source, const std::vector<int32_t>& Ids) {
    std::vector<int32_t> Standard;
    std::unique_ptr<TFormatStyleListInfo> Info = TsImportMissing(Doc, Source, Ids, Standard);
    if (!Info) return false;
    TSubOperation::Perform(std::make_unique<TFormatStyleListOperation>(Doc, std::move(Info)));
    return true;
}

bool HasHeaderFooterStyles(const TDoc& Doc) {
    // Looks at ids only; styles that merely bear the names do not count.
    return Doc.Styles->IndexOfBuiltIn(HeaderStyleId) >= 0 && Doc.Styles->IndexOfBuiltIn(FooterStyleId) >= 0;
}

void EnsureHeaderFooterStyles(TDoc& Doc) {
    // Leaves before a template is looked up, which may mean loading one.
    if (HasHeaderFooterStyles(Doc)) return;
    bool Owned = false;
    TDoc* Template = OpenDocTemplate(Doc, Owned);
    std::unique_ptr<TDoc> Freed(Owned ? Template : nullptr);
    std::vector<int32_t> Standard;
    std::unique_ptr<TFormatStyleListInfo> Info =
        TsImportMissing(Doc, Template ? Template->Styles.get() : nullptr, {HeaderStyleId, FooterStyleId}, Standard);
    if (!Info) return;
    // Styles from the built-in sheet get the usual centre and right tabs.
    if (!Standard.empty() && !Doc.Sections.empty()) {
        const TPageParams& Page = Doc.Sections.front()->PageParams;
        // Margins wider than the page give 0 instead of a negative width. A page of 12000 with
        // margins of 1500 each gives 9000: centre tab at 4500, right tab at 9000.
        const int32_t Width = std::max(0, Page.PageWidth - Page.LeftMargin - Page.RightMargin);
        TTabTable Tabs;
        Tabs.Stops.push_back(PackTabStop(Width / 2, tkCenter, 0));
        Tabs.Stops.push_back(PackTabStop(Width, tkRight, 0));
        const int32_t Table = TabManager().InternTabList(Tabs);
        // Styles taken from the template keep their own tabs. The change is made in Info before
        // the step is performed, so styles and tabs are undone together.
        for (int32_t Id : Standard)
            if (TStyle* S = Info->NewStyles->At(Info->NewStyles->IndexOfBuiltIn(Id)))
                SetParFormatField(S->ParFormat, paTabs, Table);
    }
    TSubOperation::Perform(std::make_unique<TFormatStyleListOperation>(Doc, std::move(Info)));
}

void SetHeadingLevels(TDoc& Doc, const std::vector<THeadingLevelChange>& Changes, uint8_t Name) {
    auto Run = [&Doc, &Changes] {
        for (const THeadingLevelChange& C : Changes) {
            const int32_t Level = std::clamp(C.Level, 0, 9);
            // The run is cut to the paragraphs that exist, and one with First above Last does
            // nothing. Runs are applied in the order given.
            for (int32_t P = std::max(0, C.First); P <= std::min(Doc.ParCount() - 1, C.Last); ++P)
                TsSetParHeadingLevel(Doc, P, Level);
        }
    };
    // Name is not used here, and caret and selection are left to whoever opened the operation.
    if (Doc.CurrentOperation) {
        Run();
        return;
    }
    // Taken before any step runs, because applying styles and formats works on ranges and may move
    // both; they are put back after recording.
    const TDocPos KeptCaret = Doc.Caret;
    TPooledFragment KeptSelection(CloneFragment(*Doc.Selection));
    auto Operation = std::make_unique<TOperation>(Doc, Name);
    RecordSteps(Doc, *Operation, Run);
    Doc.Caret = KeptCaret;
    Doc.Selection->AssignMemory(*KeptSelection);
    // Without steps nothing is committed, so no empty entry can be undone.
    if (Operation->Steps.empty()) return;
    Doc.CurrentPostActions().CaretAfter = KeptCaret;
    Doc.CurrentPostActions().SelectionAfter->AssignMemory(*KeptSelection);
    if (!Doc.Switch(dsHeadless)) Doc.PostEditUpdate();
    Doc.CommitOperation(std::move(Operation));
    Doc.SetSwitch(dsEditCommitted, true);
}

void SetHeadingLevel(TDoc& Doc, int32_t First, int32_t Last, int32_t Level) {
    SetHeadingLevels(Doc, {THeadingLevelChange{First, Last, Level}}, FormatParagraphName);
}

} // namespace qv
