// The paragraph group (9000-11999). Every command ends in at most one undoable
// edit of the current document (an edit with nothing to change leaves none), or
// changes the Format Brush's paragraph format while the brush is on.
#include "commands/ParagraphCommands.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "document/ContentStream.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"

#include <exception>
#include <memory>

namespace qv {

namespace {

constexpr int32_t PrcIndentStep = 360;

bool PrcIsBrushCommand(int32_t Id) {
    switch (Id) {
    case 9000: case 9180: case 9200: case 9220: case 9285: return true;
    default: return (Id >= 9080 && Id <= 9083) || (Id >= 9270 && Id <= 9274);
    }
}

// Commands disabled while the Format Brush is on (reason 23).
bool PrcRefusedInBrushMode(int32_t Id) {
    switch (Id) {
    case 9020: case 9040: case 9100: case 9120: case 9140: case 9160: case 9170: case 9235: case 9240: case 9243:
    case 9246: case 9250: case 9251: case 9255: case 9256: case 9260: case 9280: case 9300: case 9310: case 9315:
    case 9320: case 9321: case 9322:
        return true;
    default: return false;
    }
}

// The selection's list: nullptr for none; Mixed when the selection holds several.
// The picture of a bullet level (a single-level list has only level 0).
const TShape* PrcBulletPicture(const TAutoList& List, int32_t Level) {
    const int32_t Own = List.EffectiveLevel(Level);
    if (Own < 0 || Own >= ListLevelCount) return nullptr;
    return List.Levels[size_t(Own)].PictureBullet;
}

// Puts a picture on the clipboard the way a copy of a selected picture does: a
// document without window holds a copy of it as its only character, selected,
// and the copy command runs on that document.
void PrcCopyPicture(const TShape& Picture) {
    auto Scratch = std::make_unique<TDoc>(true);
    Scratch->InitNew();
    TShape* Copy = Scratch->CloneShapeInto(Picture);
    if (!Copy) return;
    TMemory Content;
    AppendContentItem(Content, icShape, Copy->Ref());
    TDocPos Start;
    MakePos(0, 0, Start);
    Scratch->InsertStream(Content, Start, 0, 0, 0);
    Scratch->Selection->SetSingleRange(0, 0, 0, 1);
    Scratch->SelectionChanged();
    TCurrentDocScope Current(Scratch.get());
    CommandManager().ExecuteCommand(3340);
}

TAutoList* PrcSelectionList(TDoc& Doc, bool& Mixed, int32_t& Level) {
    TPooledFragment Target = Doc.SelectionOrCaretPar();
    const TParFormat F = Doc.GetCommonParFormat(*Target);
    const int32_t Ref = GetParFormatField(F, paList);
    Level = GetParFormatField(F, paListLevel);
    Mixed = Ref == UnsetInt32;
    if (Mixed || Ref == 0) return nullptr;
    TAutoList* List = ListOfRef(Ref);
    if (List && Level == UnsetInt32 && List->SingleLevel) Level = 0;
    return List;
}

// The paragraph indexes the selection (or the caret's paragraph) touches, in order.
std::vector<int32_t> PrcTargetPars(TDoc& Doc) {
    TPooledFragment Target = Doc.SelectionOrCaretPar();
    std::vector<int32_t> Out;
    for (int32_t I = 0; I < Target->RangeCount(); ++I) {
        int32_t First, Last;
        ParsOfFormattingRange(Doc, *Target->GetRange(I), First, Last);
        for (int32_t P = First; P <= Last; ++P)
            if (Out.empty() || Out.back() < P) Out.push_back(P);
    }
    return Out;
}

bool PrcSomeListLevel(TDoc& Doc, bool Above0) {
    for (int32_t P : PrcTargetPars(Doc)) {
        const TPar* Par = Doc.Par(P);
        if (!Par || !Par->List()) continue;
        int32_t L = GetParFormatField(Par->ParFormat, paListLevel);
        if (L == UnsetInt32) L = 0;
        if (Above0 ? L > 0 : L < 8) return true;
    }
    return false;
}

// The paragraphs of the caret's story from From to the story end that belong to List.
TPooledFragment PrcListParsToStoryEnd(TDoc& Doc, const TAutoList* List, int32_t From) {
    TPooledFragment F = AcquirePooledFragment();
    F->SetRangeCount(0);
    const TDocRange Story = Doc.GetCurrentStoryRange();
    for (int32_t P = std::max(From, Story.Start.Par); P <= Story.End.Par; ++P) {
        const TPar* Par = Doc.Par(P);
        if (!Par || Par->List() != List) continue;
        TDocRange R;
        R.Start = {P, 0, 0, 0};
        R.End = {P, Doc.ParLength(P), 0, 0};
        F->InsertRange(F->RangeCount(), R);
    }
    return F;
}

// The earlier list of the story with the same format as List (Resume previous list).
TAutoList* PrcPreviousEqualList(TDoc& Doc, const TAutoList* List, int32_t Before) {
    const TDocRange Story = Doc.GetCurrentStoryRange();
    for (int32_t P = Before - 1; P >= Story.Start.Par; --P) {
        TAutoList* Other = Doc.Par(P) ? Doc.Par(P)->List() : nullptr;
        if (Other && Other != List && Other->SameFormat(*List, lcIgnoreStartNumbers)) return Other;
    }
    return nullptr;
}

bool PrcHasNumberedLevel(const TAutoList& List) {
    for (int32_t L = 0; L < List.UsedLevelCount(); ++L)
        if (List.IsNumberLevel(L)) return true;
    return false;
}

// An earlier paragraph of the story belongs to List.
bool PrcEarlierParOfList(TDoc& Doc, const TAutoList* List, int32_t Before) {
    const TDocRange Story = Doc.GetCurrentStoryRange();
    for (int32_t P = Before - 1; P >= Story.Start.Par; --P)
        if (Doc.Par(P) && Doc.Par(P)->List() == List) return true;
    return false;
}

int32_t PrcFirstTargetPar(TDoc& Doc) {
    const std::vector<int32_t> Pars = PrcTargetPars(Doc);
    return Pars.empty() ? Doc.Caret.Par : Pars.front();
}

// The question of the commands that format lists directly, asked when the
// selection's list belongs to a style. True: the command goes on.
bool PrcStyleControlledCheck(TDoc& Doc, int32_t Id) {
    bool Mixed = false;
    int32_t Level = 0;
    TAutoList* List = PrcSelectionList(Doc, Mixed, Level);
    if (!List || !Doc.IsListUsedByStyle(List)) return true;
    int32_t StyleIndex = -1;
    if (const TPar* First = Doc.Par(PrcFirstTargetPar(Doc)); First && First->List() == List)
        StyleIndex = GetParFormatField(First->ParFormat, paStyle);
    const TStyle* Style = StyleIndex >= 0 ? Doc.Styles->At(StyleIndex) : nullptr;
    if (!Style || Style->List() != List) {
        Style = nullptr;
        for (size_t I = 0; I < Doc.Styles->Items.size(); ++I)
            if (Doc.Styles->Items[I]->List() == List) {
                Style = Doc.Styles->Items[I].get();
                StyleIndex = int32_t(I);
                break;
            }
    }
    const std::string Name = Style ? std::string(Style->DisplayName.empty() ? Style->Name : Style->DisplayName) : "";
    std::string Text =
        "The \"%s\" command formats lists directly. Accordingly, it cannot be used on the selected bullets/numbers "
        "because these are style-controlled. In Quenvale, direct list formatting cannot be used to override the list "
        "formatting characteristics of a style.\r\rIf you want to change the list formatting characteristics of the "
        "selected paragraphs, please open the \"Format | Style...\" dialog, select the associated \"%s\" style, click "
        "\"Modify > List\", and adjust the list formatting characteristics of this style to your liking.\r\rWould you "
        "like to adjust the list formatting characteristics of the \"%s\" style right now?";
    Text = FormatMessage(Text, CommandManager().GetHint(Id, false, true, false));
    Text = FormatMessage(Text, Name);
    Text = FormatMessage(Text, Name);
    if (ShowMessageBox(Text, mkConfirmation, mbsYesNo) == mrYes && StyleIndex >= 0) {
        try {
            Doc.EditStyleListFormat(StyleIndex);
        } catch (const std::exception& E) {
            ShowInfoBox(E.what());
        }
    }
    return false;
}

void PrcFillGalleryList(TAutoList& L, int Kind) {
    L.SingleLevel = Kind == 2 ? 0 : 1;
    for (int32_t Level = 0; Level < ListLevelCount; ++Level) {
        TListLevel& V = L.Levels[size_t(Level)];
        CharFormatClear(V.CharFormat);
        V.ParFormat = ClearParFormat;
        SetParFormatField(V.ParFormat, paLeftIndent, 360 * (Level + 1));
        SetParFormatField(V.ParFormat, paFirstIndent, -360);
        V.Follow = lfTab;
        if (Kind == 0) {
            V.NumberStyle = nsFirstBullet;
            V.LevelText = WideString(1, char16_t(0x2022));
        } else if (Kind == 1) {
            V.NumberStyle = nsDecimal;
            V.LevelText = WideString{char16_t(0), u'.'};
        } else {
            V.NumberStyle = Level % 3 == 0 ? nsDecimal : Level % 3 == 1 ? nsLowerLetter : nsLowerRoman;
            V.LevelText = WideString{char16_t(Level), u'.'};
        }
    }
}

class TParagraphGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override;
    void Execute(int32_t Id) override;

private:
    void Run(TDoc& Doc, int32_t Id);
};

// The ids of the group that have a row of their own.
bool PrcKnownId(int32_t Id) {
    if ((Id >= 9000 && Id <= 9002) || (Id >= 9080 && Id <= 9083) || (Id >= 9270 && Id <= 9274) ||
        (Id >= 9300 && Id <= 9302) || (Id >= 9320 && Id <= 9322) || (Id >= 9330 && Id <= 9335) ||
        (Id >= 9340 && Id <= 9343) || (Id >= 9370 && Id <= 9373) || (Id >= 9500 && Id <= 9508) ||
        (Id >= 9530 && Id <= 9532) || (Id >= 9560 && Id <= 9565))
        return true;
    switch (Id) {
    case 9020: case 9040: case 9060: case 9100: case 9120: case 9140: case 9160: case 9170: case 9180: case 9200:
    case 9220: case 9235: case 9240: case 9243: case 9246: case 9250: case 9251: case 9255: case 9256: case 9260:
    case 9280: case 9285: case 9310: case 9315: case 9350: case 9351: case 9380: case 9381: case 9520: case 9521:
    case 9535: case 9536: case 9600: case 9601: case 9609: case 9610: case 9615: case 9620: case 9625:
        return true;
    default: return false;
    }
}

bool PrcServiceInstalled(int32_t Id) {
    if (!PrcKnownId(Id)) return false;
    const TFormatCommandServices& S = FormatCommandServices();
    switch (Id) {
    case 9000: return bool(S.RunParFormatDialog);
    case 9060: case 9235: return bool(S.DropDownCommand);
    case 9280: return !CommandManager().GroupMissingFor(209100);
    case 9285: return bool(S.RunBordersDialog);
    case 9300: return bool(S.RunStyleListDialog);
    case 9315: return bool(S.ListFormatCommand);
    case 9301: case 9302: return bool(S.PickFindStyleName);
    case 9330: case 9331: case 9332: case 9333: case 9334: case 9335: return bool(S.ListPaneCommandEnabled);
    case 9530: case 9531: return bool(S.ChooseBulletForSelection);
    case 9560: case 9561: return bool(S.ListFormatCommand);
    case 9001: case 9002: return bool(S.EditFindFormat);
    case 9600: case 9601: case 9609: case 9610: case 9615: case 9620: case 9625:
        return bool(S.StylePaneCommandEnabled);
    default: return true;
    }
}

bool TParagraphGroup::IsEnabled(int32_t Id) {
    const bool ObjectsAllowed = Id == 9330 || Id == 9334 || Id == 9335 || Id == 9601 || Id == 9610 || Id == 9620 ||
                                Id == 9625;
    const bool RowsAllowed = Id == 9600 || Id == 9625;
    TDoc* Doc = nullptr;
    if (!FormatCommandDocReady(Doc, !ObjectsAllowed, !RowsAllowed)) return false;
    TCommandManager& M = CommandManager();
    const bool Brush = FormatBrushModeOn();
    if (Brush && PrcRefusedInBrushMode(Id)) {
        M.SetReason(23);
        return false;
    }
    bool Mixed = false;
    int32_t Level = 0;
    switch (Id) {
    case 9040:
        if (!FormatBrushState().ParLoaded) { M.SetReason(22); return false; }
        break;
    case 9340: case 9342: case 9341: case 9343:
        if (!PrcSomeListLevel(*Doc, Id == 9340 || Id == 9342)) {
            M.SetReason(Id == 9340 || Id == 9342 ? 42 : 43);
            return false;
        }
        break;
    case 9350: case 9351: {
        TAutoList* List = PrcSelectionList(*Doc, Mixed, Level);
        if (!List) { M.SetReason(92); return false; }
        if (Doc->IsListUsedByStyle(List)) { M.SetReason(46); return false; }
        const int32_t First = PrcFirstTargetPar(*Doc);
        if (Id == 9350 && !(PrcHasNumberedLevel(*List) && PrcEarlierParOfList(*Doc, List, First))) {
            M.SetReason(47);
            return false;
        }
        if (Id == 9351 && !(PrcHasNumberedLevel(*List) && PrcPreviousEqualList(*Doc, List, First))) {
            M.SetReason(48);
            return false;
        }
        break;
    }
    case 9370: case 9371: case 9372: case 9373: {
        TAutoList* List = PrcSelectionList(*Doc, Mixed, Level);
        const bool Bullets = Id == 9370 || Id == 9371;
        const bool Grow = Id == 9371 || Id == 9373;
        const bool KindFits = List && Level != UnsetInt32 &&
                              (Bullets ? List->IsBulletLevel(Level) : List->IsNumberLevel(Level));
        if (!KindFits) { M.SetReason(Bullets ? 91 : 92); return false; }
        if (!Doc->StepListNumberSize(Grow, false)) {
            M.SetReason(Bullets ? (Grow ? 40 : 38) : (Grow ? 41 : 39));
            return false;
        }
        break;
    }
    case 9380: case 9381: case 9560: case 9561: case 9562: case 9563:
        if (!PrcSelectionList(*Doc, Mixed, Level)) { M.SetReason(92); return false; }
        break;
    case 9564: case 9565:
        if (!PrcSelectionList(*Doc, Mixed, Level)) { M.SetReason(92); return false; }
        if (Level == UnsetInt32) { M.SetReason(37); return false; }
        break;
    case 9600: case 9601: case 9609: case 9610: case 9615: case 9620: case 9625:
        if (!PrcServiceInstalled(Id)) return FormatServiceMissing();
        return FormatCommandServices().StylePaneCommandEnabled(Id);
    case 9330: case 9331: case 9332: case 9333: case 9334: case 9335:
        if (!PrcServiceInstalled(Id)) return FormatServiceMissing();
        return FormatCommandServices().ListPaneCommandEnabled(Id);
    case 9530: case 9531: case 9532: {
        TAutoList* List = PrcSelectionList(*Doc, Mixed, Level);
        if (!List || Level == UnsetInt32 || !List->IsBulletLevel(Level)) { M.SetReason(91); return false; }
        if (Id == 9532 && !PrcBulletPicture(*List, Level)) { M.SetReason(45); return false; }
        break;
    }
    default: break;
    }
    if (!PrcServiceInstalled(Id)) return FormatServiceMissing();
    return true;
}

void TParagraphGroup::Execute(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    FormatCommandStart(*Doc);
    Run(*Doc, Id);
    FormatCommandRefresh();
}

void TParagraphGroup::Run(TDoc& Doc, int32_t Id) {
    TFormatCommandServices& S = FormatCommandServices();
    const bool BrushMode = FormatBrushModeOn();
    const bool Brushed = BrushMode && PrcIsBrushCommand(Id);
    TPooledFragment Target = Doc.SelectionOrCaretPar();
    const TParFormat Base = Brushed ? FormatBrush().ParFormat : Doc.GetCommonParFormat(*Target);
    TParFormat New = Brushed ? FormatBrush().ParFormat : ClearParFormat;
    const TParFormat* Apply = nullptr;   // a format the command applies to another fragment
    TPooledFragment ApplyTo;

    auto Step = [&Doc, &Target](uint8_t What, int32_t Amount) {
        Doc.PerformEdit(8, {Target.get(), nullptr, &What, &Amount});
    };
    auto Field = [&Base](int A) { return GetParFormatField(Base, A); };

    switch (Id) {
    case 9600: case 9601: case 9609: case 9610: case 9615: case 9620: case 9625:
        S.RunStylePaneCommand(Id);
        return;
    case 9330: case 9331: case 9332: case 9333: case 9334: case 9335:
        S.RunListPaneCommand(Id);
        return;
    case 9301: case 9302: S.PickFindStyleName(Id == 9302); return;
    case 9001: case 9002: S.EditFindFormat(Id); return;
    case 9532: {
        bool Mixed = false;
        int32_t Level = 0;
        TAutoList* List = PrcSelectionList(Doc, Mixed, Level);
        if (const TShape* Picture = List && Level != UnsetInt32 ? PrcBulletPicture(*List, Level) : nullptr)
            PrcCopyPicture(*Picture);
        return;
    }
    case 9530: case 9531:
        if (!PrcStyleControlledCheck(Doc, Id)) return;
        S.ChooseBulletForSelection(Doc, Id == 9531);
        return;
    case 9000: {
        TParFormat F = Base;
        int32_t Mode = BrushMode ? 3 : 0;
        if (!BrushMode)
            for (int32_t P : PrcTargetPars(Doc))
                if (const TPar* Par = Doc.Par(P)) {
                    const TStyle* Style = Doc.Styles->At(GetParFormatField(Par->ParFormat, paStyle));
                    const int32_t Outline = Style ? GetParFormatField(Style->ParFormat, paOutlineLevel) : UnsetInt32;
                    if (Outline != UnsetInt32 && Outline >= 0 && Outline < 9) Mode = 2;
                }
        if (!S.RunParFormatDialog(F, Mode, BrushMode ? 10100 : 10000)) return;
        UnsetParFormatField(F, paStyle);
        if (Brushed) New = F;
        else ParFormatOverwriteSet(New, F);
        break;
    }
    case 9020:
        LoadBrushParagraphFormat(Doc.GetCommonParFormat(*Target), std::string());
        DropBrushName();
        if (S.RepaintFormatPaletteList) S.RepaintFormatPaletteList();
        return;
    case 9040: New = FormatBrush().ParFormat; break;
    case 9060: S.DropDownCommand(cmStyle); return;
    case 9080: case 9081: case 9082: case 9083: {
        const int32_t Align = Id - 9080;
        SetParFormatField(New, paAlignment, BrushMode && Field(paAlignment) == Align ? UnsetInt32 : Align);
        PlayEventSound(Id - 5080);
        break;
    }
    case 9100: case 9120: Step(0, Id == 9100 ? PrcIndentStep : -PrcIndentStep); return;
    case 9140: case 9160: Step(1, Id == 9140 ? PrcIndentStep : -PrcIndentStep); return;
    case 9170: {
        const int32_t First = Field(paFirstIndent);
        SetParFormatField(New, paFirstIndent, First == UnsetInt32 || First < 1 ? 720 : 0);
        break;
    }
    case 9180: case 9200: case 9220: {
        const int32_t Value = Id == 9180 ? 240 : Id == 9200 ? 360 : 480;
        const bool Same = Field(paLineSpacing) == Value && Field(paLineRule) == 1;
        SetParFormatField(New, paLineSpacing, BrushMode && Same ? UnsetInt32 : Value);
        SetParFormatField(New, paLineRule, BrushMode && Same ? UnsetInt32 : 1);
        break;
    }
    case 9235: S.DropDownCommand(9235); return;
    case 9240: SetParFormatField(New, paSpaceBefore, Field(paSpaceBefore) == 240 ? 0 : 240); break;
    case 9243: SetParFormatField(New, paSpaceAfter, Field(paSpaceAfter) == 240 ? 0 : 240); break;
    case 9246: {
        const int32_t V = Field(paSpaceBefore) == 240 && Field(paSpaceAfter) == 240 ? 0 : 240;
        SetParFormatField(New, paSpaceBefore, V);
        SetParFormatField(New, paSpaceAfter, V);
        break;
    }
    case 9250: Step(2, 0); return;
    case 9251: Step(3, 0); return;
    case 9255: Step(4, 0); return;
    case 9256: Step(5, 0); return;
    case 9260: {
        uint8_t Characters = 0;
        Doc.PerformEdit(7, {Target.get(), nullptr, &Characters});
        return;
    }
    case 9270: case 9271: case 9272: case 9273: case 9274: {
        static const int Attributes[] = {paKeepWithNext, paKeepTogether, paPageBreakBefore, paWidowControl,
                                         paContextualSpacing};
        const int A = Attributes[Id - 9270];
        const int32_t V = Field(A);
        if (V == UnsetInt32) SetParFormatField(New, A, 1);
        else if (BrushMode && V == 0) SetParFormatField(New, A, UnsetInt32);
        else SetParFormatField(New, A, V == 0 ? 1 : 0);
        break;
    }
    case 9280: {
        const int32_t Unset = UnsetInt32;
        CommandManager().ExecuteValuedCommand(209100, &Unset);
        return;
    }
    case 9285: {
        int32_t Borders = Field(paBorders), Shading = Field(paShading);
        if (!S.RunBordersDialog(Borders, Shading, BrushMode)) return;
        SetParFormatField(New, paBorders, Borders);
        SetParFormatField(New, paShading, Shading);
        break;
    }
    case 9300: RunStyleDialogForSelection(); return;
    case 9315: S.ListFormatCommand(); return;
    case 9310: {
        int32_t Style = -1;
        Doc.PerformEdit(11, {&Style});
        return;
    }
    case 9320: case 9321: case 9322: {
        if (!Doc.CanFormatListDirectly()) return;
        bool Mixed = false;
        int32_t Level = 0;
        TAutoList* List = PrcSelectionList(Doc, Mixed, Level);
        bool ApplyList = false;
        if (!Mixed) {
            if (Id == 9320) ApplyList = !List || (Level != UnsetInt32 && !List->IsBulletLevel(Level));
            else if (Id == 9321) ApplyList = !List || (Level != UnsetInt32 && !List->IsNumberLevel(Level));
            else ApplyList = !List || List->SingleLevel;
        }
        if (ApplyList) {
            const TAutoList& Item = GalleryList(Id - 9320);
            TAutoList* Use = nullptr;
            for (const auto& L : Doc.Lists)
                if (L->SameFormat(Item, lcIgnoreStartNumbers)) {
                    Use = L.get();
                    break;
                }
            if (!Use) {
                Use = Doc.AddList();
                Use->AssignCopyingPictures(Item, Doc);
            }
            Doc.PerformEdit(51, {Use});
        } else {
            Doc.PerformEdit(52, {});
        }
        if (Id == 9320) PlayEventSound(4100);
        return;
    }
    case 9340: case 9342: Step(6, 0); return;
    case 9341: case 9343: Step(7, 0); return;
    case 9350: case 9351: {
        bool Mixed = false;
        int32_t Level = 0;
        TAutoList* List = PrcSelectionList(Doc, Mixed, Level);
        if (!List) return;
        const int32_t First = PrcFirstTargetPar(Doc);
        TAutoList* NewList = nullptr;
        if (Id == 9350) {
            NewList = Doc.AddList();
            NewList->Assign(*List);
        } else {
            NewList = PrcPreviousEqualList(Doc, List, First);
        }
        if (!NewList) return;
        const std::vector<int32_t> Pars = PrcTargetPars(Doc);
        SetParFormatField(New, paList, NewList->Ref());
        if (Doc.HasSelection() && Pars.size() > 1) break;
        // From the caret's paragraph (or the story start) to the story end.
        ApplyTo = PrcListParsToStoryEnd(Doc, List, Id == 9350 ? First : 0);
        Apply = &New;
        break;
    }
    case 9370: case 9371: case 9372: case 9373: {
        if (!PrcStyleControlledCheck(Doc, Id)) return;
        uint8_t Grow = Id == 9371 || Id == 9373 ? 1 : 0;
        Doc.PerformEdit(57, {&Grow});
        return;
    }
    case 9380: case 9381: {
        bool Mixed = false;
        int32_t Level = 0;
        if (TAutoList* List = PrcSelectionList(Doc, Mixed, Level)) Doc.PerformEdit(55, {List});
        return;
    }
    case 9560: case 9561:
        if (!PrcStyleControlledCheck(Doc, Id)) return;
        S.ListFormatCommand();
        return;
    case 9535: case 9536:
        if (!PrcStyleControlledCheck(Doc, Id)) return;
        Doc.PerformEdit(52, {});
        return;
    case 9562: case 9563: case 9564: case 9565: {
        bool Mixed = false;
        int32_t Level = 0;
        TAutoList* List = PrcSelectionList(Doc, Mixed, Level);
        if (!List) return;
        const bool ByLevel = Id >= 9564;
        TPooledFragment F = AcquirePooledFragment();
        F->SetRangeCount(0);
        const TDocRange Story = Doc.GetCurrentStoryRange();
        for (int32_t P = Story.Start.Par; P <= Story.End.Par; ++P) {
            const TPar* Par = Doc.Par(P);
            if (!Par || Par->List() != List) continue;
            int32_t L = GetParFormatField(Par->ParFormat, paListLevel);
            if (L == UnsetInt32 || List->SingleLevel) L = 0;
            if (ByLevel && L != Level) continue;
            TDocRange R;
            R.Start = {P, 0, 0, 0};
            R.End = {P, Doc.ParLength(P), 0, 0};
            F->InsertRange(F->RangeCount(), R);
        }
        if (F->RangeCount() == 0) return;
        Doc.NormalizeFragment(*F);
        Doc.Selection->AssignMemory(*F);
        Doc.SelectionChanged();
        Doc.Repaint();
        return;
    }
    default: return;   // gallery-window commands and ids without a body of their own
    }

    if (Brushed) {
        LoadBrushParagraphFormat(New, std::string());
        DropBrushName();
        RepaintFormatBars();
        return;
    }
    if (Apply) {
        TParFormat F = *Apply;
        Doc.PerformEdit(1, {ApplyTo.get(), nullptr, &F});
        return;
    }
    ParFormatUnsetEqual(New, Base);
    if (ParFormatIsClear(New)) return;
    Doc.PerformEdit(1, {Target.get(), nullptr, &New});
}

} // namespace

namespace {
TGalleryListSource PrcGallerySource = nullptr;
} // namespace

void SetGalleryListSource(TGalleryListSource Source) { PrcGallerySource = Source; }

const TAutoList& GalleryList(int Kind) {
    if (PrcGallerySource)
        if (const TAutoList* Entry = PrcGallerySource(Kind)) return *Entry;
    // Kept for the whole run: list definitions hold reference numbers that must
    // outlive every document.
    static TAutoList* Lists[3] = {};
    const int K = Kind < 0 || Kind > 2 ? 0 : Kind;
    if (!Lists[K]) {
        Lists[K] = new TAutoList();
        PrcFillGalleryList(*Lists[K], K);
    }
    return *Lists[K];
}

void RunStyleDialogForSelection() {
    TDoc* Doc = CurrentDoc();
    const auto& Dialog = FormatCommandServices().RunStyleListDialog;
    if (!Doc || !Dialog) return;
    auto Info = std::make_unique<TFormatStyleListInfo>();
    const int32_t Style = GetParFormatField(Doc->SelectionParFormat, paStyle);
    if (!Dialog(*Info, Style == UnsetInt32 ? -1 : Style)) return;
    // The edit takes the request over.
    Doc->PerformEdit(10, {Info.release()});
}

void InstallParagraphCommands() { CommandManager().SetGroup(cmgParagraph, std::make_unique<TParagraphGroup>()); }

} // namespace qv
