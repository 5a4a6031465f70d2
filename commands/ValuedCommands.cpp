// The bodies of the valued command groups 200000-217999.
#include "commands/ValuedCommands.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/ToolbarSettings.h"
#include "commands/ZoomCommands.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/RowFormats.h"
#include "document/TableRow.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"
#include "document/UndoSteps.h"
#include "foundation/FontManager.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "shell/DocDisp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace qv {

const char* const BlankStyleNameMessage = "Style name cannot be blank.";

TValuedCommandHooks& ValuedCommandHooks() {
    static TValuedCommandHooks Hooks;
    return Hooks;
}

namespace {

void RefreshUINow() {
    if (ValuedCommandHooks().RefreshUI) ValuedCommandHooks().RefreshUI();
    else RequestUIUpdate();
}

// The common start of the 203000, 209000, 212000 and 215000 bodies: the
// editing time is brought up to date. (The document windows paint at once and
// defer no repaint, so there is none to carry out here.)
void CommonStart(TDoc& Doc) { Doc.AccumulateEditTime(); }

// Sets a flag for the length of a scope, also when the scope is left by an exception.
class TSideBySideOff {
public:
    explicit TSideBySideOff(TDocDispatcher& D) : FD(D) { FD.Flags &= uint16_t(~ddfSideBySide); }
    ~TSideBySideOff() { FD.Flags |= ddfSideBySide; }
    TSideBySideOff(const TSideBySideOff&) = delete;
    TSideBySideOff& operator=(const TSideBySideOff&) = delete;

private:
    TDocDispatcher& FD;
};

void SetZoomValue(TDoc& Doc, int32_t Value) {
    const uint8_t OldFit = Doc.FitMode;
    const int32_t Fit = (Value >> 16) & 0xFF;
    if (Fit != 0) {
        Doc.SetZoomMode(std::clamp(Fit, 0, 4));
    } else {
        Doc.FitMode = 0;
        Doc.Zoom = std::clamp(int32_t(Value & 0xFFFF), MinZoomPercent, MaxZoomPercent);
        Doc.SetZoom(Doc.Zoom);
    }
    if (Doc.PrintPreview) {
        OptionsHolder().PreviewZoomFactor = Doc.EffectiveZoom;
        OptionsHolder().PreviewZoomKind = Doc.FitMode;
    }
    if (OldFit != Doc.FitMode) {
        Doc.Repaint();
    }
    TDocDispatcher* D = DocDispatcher();
    if (D && (D->Flags & ddfSideBySide) && D->SideBySideOn()) {
        const bool Sync = (Options.Internal.Flags & 0x1000) != 0;
        TDoc* First = D->SideBySideFirst();
        TDoc* Second = D->SideBySideSecond();
        if (Sync && (&Doc == First || &Doc == Second)) {
            TDoc* Other = &Doc == First ? Second : First;
            if (Other) {
                const int32_t Again = (Doc.FitMode != 0 ? int32_t(Doc.FitMode) << 16 : 0) | (Doc.EffectiveZoom & 0xFFFF);
                TSideBySideOff Off(*D);
                TCurrentDocScope Current(Other);
                CommandManager().ExecuteValuedCommand(cmZoomCombo, &Again);
            }
        }
        if (&Doc == First || (&Doc == Second && Sync)) {
            Options.Internal.SideBySide_Zoom = Doc.EffectiveZoom;
            Options.Internal.SideBySide_ZoomKind = Doc.FitMode;
        }
    }
    RefreshUINow();
}

class TVcGroup200 : public TValuedCommandGroup {
public:
    void Execute(int32_t Id, const void* Value) override {
        if (Id == 200600 && Value) AddToFavorites(*static_cast<const TAddToFavorites_Options*>(Value));
        else if (Id == 202500 && Value) OpenHyperlink(*static_cast<const AnsiString*>(Value));
    }

    static void AddToFavorites(const TAddToFavorites_Options& O) {
        namespace fs = std::filesystem;
        if (O.FileName.empty()) return;
        std::string Folder = Options.Internal.FavoritesFolder;
        if (Folder.empty()) return;
        fs::path Dir = fs::path(Folder);
        if (!O.SubFolder.empty()) {
            // A sub-folder stays inside the favorites folder.
            const fs::path Sub = fs::path(O.SubFolder).lexically_normal();
            if (Sub.is_absolute() || (!Sub.empty() && *Sub.begin() == "..")) return;
            Dir /= Sub;
        }
        std::error_code E;
        fs::create_directories(Dir, E);
        const fs::path Target(O.FileName);
        const std::string Base = Target.filename().string();
        // One link per target: a link of that name to another file gets a number.
        fs::path Link;
        for (int N = 1; N < 1000; ++N) {
            const std::string Name = N == 1 ? Base : Base + " (" + std::to_string(N) + ")";
            Link = Dir / (Name + ".desktop");
            if (!fs::exists(Link, E)) break;
            if (ResolveShellLink(Link.string()) == O.FileName) break;
        }
        CreateShellLink(Link.string(), O.FileName, MakePortablePath(O.FileName), std::string(), Target.parent_path().string());
        CommandManager().StateFlags |= 0x20;
        RequestUIUpdate();
    }
};

class TVcGroup203 : public TValuedCommandGroup {
public:
    void Execute(int32_t Id, const void* Value) override {
        TDoc* Doc = CurrentDoc();
        if (!Doc) return;
        CommonStart(*Doc);
        if (Id == 204000 && Value) {
            uint8_t Case = 0;
            Doc->PerformEdit(23, {const_cast<void*>(Value), &Case});
        } else if (Id == 204500) {
            const std::string Folder = Value ? *static_cast<const AnsiString*>(Value) : std::string();
            if (!ValuedCommandHooks().ChoosePictureFiles) return;
            for (const std::string& File : ValuedCommandHooks().ChoosePictureFiles(Folder)) {
                TPasteData Data;
                Data.Kind = 1;
                Data.Command = 3360;
                Data.Path = File;
                Data.DocFormat = 7;
                Doc->PerformEdit(14, {&Data});
            }
        }
        else if (Id == 203600 && Value && ValuedCommandHooks().OpenGoToWindow) {
            // An open header or footer is closed first.
            if (Doc->HeaderFooterEditPage > 0) CommandManager().ExecuteCommand(7200);
            ValuedCommandHooks().OpenGoToWindow(*static_cast<const uint8_t*>(Value));
        }
    }
};

class TVcGroup206 : public TValuedCommandGroup {
public:
    void Execute(int32_t Id, const void* Value) override {
        TDoc* Doc = CurrentDoc();
        if (!Doc || !Value) return;
        if (Id == cmZoomCombo) SetZoomValue(*Doc, *static_cast<const int32_t*>(Value));
        else if (Id == cmZoomByStep && ZoomDocByStep(*Doc, *static_cast<const TZoomStepParams*>(Value))) RefreshUINow();
    }
};

class TVcGroup209 : public TValuedCommandGroup {
public:
    void Execute(int32_t Id, const void* Value) override {
        TDoc* Doc = CurrentDoc();
        if (!Doc || !Value) return;
        CommonStart(*Doc);
        if (Id == 209050) ApplyStyleByName(*Doc, *static_cast<const AnsiString*>(Value));
        else if (Id == 209150) SetOutlineLevel(*Doc, *static_cast<const int32_t*>(Value));
        else if (Id == 209100 && ValuedCommandHooks().OpenTabsDialog)
            ValuedCommandHooks().OpenTabsDialog(*Doc, *static_cast<const int32_t*>(Value));
    }

    static void ApplyStyleByName(TDoc& Doc, const std::string& Name) {
        auto Info = std::make_unique<TFormatStyleListInfo>();
        Info->ApplyStyleIndex = IsParFormatFieldUnset(Doc.SelectionParFormat, paStyle) ? -1
                                                                                         : GetParFormatField(Doc.SelectionParFormat, paStyle);
        const bool Brush = CommandHooks().MouseMode && CommandHooks().MouseMode() == 2;
        if (!(Brush && Name.empty()) && !ResolveStyleName(Doc, *Info, Name)) return;
        if (Brush) {
            TParFormat Empty = ClearParFormat;
            LoadBrushParagraphFormat(Empty, Name);
            CharFormatClear(FormatBrush().CharFormat);
            RepaintFormatBars();
            Info->ApplyStyleIndex = -1;
            Info->ApplyFlag = false;
        }
        Doc.PerformEdit(10, {Info.release()});
        if (ValuedCommandHooks().StylesShown) ValuedCommandHooks().StylesShown();
    }

    static void SetOutlineLevel(TDoc& Doc, int32_t Level) {
        const int32_t L = std::clamp(Level, 0, 9);
        std::vector<TDocRange> Ranges;
        if (Doc.HasSelection()) {
            for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) Ranges.push_back(*Doc.Selection->GetRange(I));
        } else {
            TDocRange R;
            R.Start = R.End = Doc.Caret;
            Ranges.push_back(R);
        }
        // Runs of paragraphs with one style and one outline level.
        std::vector<std::pair<int32_t, int32_t>> Runs;
        for (const TDocRange& R : Ranges) {
            const int32_t From = std::max(0, R.Start.Par), To = std::min(Doc.ParCount() - 1, R.End.Par);
            int32_t RunStart = From;
            for (int32_t P = From; P <= To; ++P) {
                const bool Last = P == To;
                auto Key = [&Doc](int32_t I) {
                    const TParFormat& F = Doc.Pars[size_t(I)]->ParFormat;
                    return std::make_pair(GetParFormatField(F, paStyle), GetParFormatField(F, paOutlineLevel));
                };
                if (Last || Key(P + 1) != Key(RunStart)) {
                    if (Key(RunStart).second != L) Runs.emplace_back(RunStart, P);
                    RunStart = P + 1;
                }
            }
        }
        // One "format paragraph" operation for all runs.
        std::vector<THeadingLevelChange> Changes;
        for (const auto& Run : Runs) Changes.push_back({Run.first, Run.second, L});
        if (!Changes.empty()) SetHeadingLevels(Doc, Changes, 5);
    }
};

class TVcGroup212 : public TValuedCommandGroup {
public:
    void Execute(int32_t Id, const void* Value) override {
        TDoc* Doc = CurrentDoc();
        if (!Doc || !Value) return;
        CommonStart(*Doc);
        const bool BrushMode = CommandHooks().MouseMode && CommandHooks().MouseMode() == 2;
        const bool BrushCommand = Id == 212100 || Id == 212200 || Id == 212400 || Id == 212500;
        const bool ToBrush = BrushMode && BrushCommand;
        TCharFormat F;
        if (ToBrush) F = FormatBrush().CharFormat;
        else CharFormatClear(F);
        auto Slot = [](int32_t V) { return V == -1 || V == int32_t(0x80000000) ? UnsetInt32 : V; };
        switch (Id) {
            case 212100: {
                const std::string& Name = *static_cast<const AnsiString*>(Value);
                int32_t Font = ToBrush ? UnsetInt32 : Doc->SelectionCharFormat[csFont];
                if (ToBrush && !Name.empty()) Font = FontManager().IndexOfFontName("Times New Roman");
                if (Name.empty() || !FontManager().ValidateFontName(Font, Name)) Font = UnsetInt32;
                if (Font == UnsetInt32 && !ToBrush) return;   // nothing to apply
                F[csFont] = Font;
                break;
            }
            case 212200: F[csSize] = Slot(*static_cast<const int32_t*>(Value)); break;
            case 212300: F[csTextColor] = Slot(*static_cast<const int32_t*>(Value)); break;
            case 212400: F[csUnderline] = Slot(*static_cast<const int32_t*>(Value)); break;
            case 212500: F[csUnderlineColor] = Slot(*static_cast<const int32_t*>(Value)); break;
            default: return;
        }
        if (ToBrush) {
            FormatBrush().CharFormat = F;
            RequestUIUpdate();
            DropBrushName();
            return;
        }
        CharFormatUnsetEqual(F, Doc->SelectionCharFormat);
        F[csLanguage] = UnsetInt32;
        bool Any = false;
        for (int32_t S = 0; S < CharFormatSlotCount; ++S) Any = Any || F[S] != UnsetInt32;
        if (!Any) return;
        uint8_t Flags = 0;
        Doc->PerformEdit(2, {nullptr, nullptr, &F, &Flags});
    }
};

class TVcGroup215 : public TValuedCommandGroup {
public:
    void Execute(int32_t Id, const void* Value) override {
        TDoc* Doc = CurrentDoc();
        if (!Doc || !Value || Id != 215100) return;
        CommonStart(*Doc);
        const uint32_t Color = *static_cast<const uint32_t*>(Value);
        ShadeSelectedCells(*Doc, Color);
    }

    // The background of the selected cells, or of the caret's cell without a
    // selection, as one row-format edit.
    static void ShadeSelectedCells(TDoc& Doc, uint32_t Color) {
        std::vector<std::pair<int32_t, int32_t>> Spans;
        if (Doc.HasSelection()) {
            for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
                const TDocRange* R = Doc.Selection->GetRange(I);
                Spans.emplace_back(R->Start.Par, R->End.Par);
            }
        } else {
            Spans.emplace_back(Doc.Caret.Par, Doc.Caret.Par);
        }
        TRowFormatRequest Request;
        std::vector<std::vector<bool>> Marked;
        for (const auto& Span : Spans)
            for (int32_t P = std::max(0, Span.first); P <= std::min(Span.second, Doc.ParCount() - 1); ++P) {
                TTableRow* Row = Doc.GetTableRow(P);
                const int32_t Cell = Row ? Doc.CellIndexInRow(P) : -1;
                if (!Row || Cell < 0) continue;
                size_t K = 0;
                while (K < Request.Rows.size() && Request.Rows[K] != Row) ++K;
                if (K == Request.Rows.size()) {
                    Request.Rows.push_back(Row);
                    Request.NewBlocks.push_back(RowFormatOf(*Row));
                    if (Request.Rows.size() == 1) Request.TablePar = P;
                }
                std::vector<TTableCell>& Cells = Request.NewBlocks[K].Cells;
                if (size_t(Cell) < Cells.size()) Cells[size_t(Cell)].Format.Background = int32_t(Color);
            }
        if (Request.Rows.empty()) return;
        Request.AnchorPos = Doc.Caret;
        Doc.PerformEdit(63, {&Request});
    }
};

} // namespace

bool ResolveStyleName(TDoc& Doc, TFormatStyleListInfo& Info, const std::string& Name) {
    if (Doc.Styles) {
        int32_t Index = Doc.Styles->IndexOfName(Name);
        if (Index < 0) Index = Doc.Styles->IndexOfDisplayName(Name);
        if (Index >= 0) {
            Info.ApplyStyleIndex = Index;
            return true;
        }
    }
    if (Name.empty()) {
        if (Info.ApplyStyleIndex != -1) ShowMessageBox(BlankStyleNameMessage, mkWarning, mbsOK);
        return false;
    }
    char Text[512];
    std::snprintf(Text, sizeof Text,
                  "Style with name \"%s\" is absent from the document style list.\rAdd as new style to the document "
                  "style list using the formatting of the selected text?",
                  Name.substr(0, 200).c_str());
    if (ShowMessageBox(Text, mkConfirmation, mbsYesNo) != mrYes) return false;
    Info.NewStyles = std::make_unique<TStyleList>(&Doc);
    if (Doc.Styles) Info.NewStyles->AssignStyles(*Doc.Styles);
    TStyle* Style = Info.NewStyles->Add(Name);
    const int32_t SelStyle = IsParFormatFieldUnset(Doc.SelectionParFormat, paStyle) ? -1 : GetParFormatField(Doc.SelectionParFormat, paStyle);
    Style->CharFormat = Doc.SelectionCharFormat;
    const int32_t NewIndex = Info.NewStyles->Count() - 1;
    TParFormat Par = Doc.SelectionParFormat;
    SetParFormatField(Par, paStyle, NewIndex);
    Style->ParFormat = Par;
    Style->BasedOn = SelStyle;
    const TStyle* Selected = SelStyle >= 0 && Doc.Styles ? Doc.Styles->At(SelStyle) : nullptr;
    Style->NextStyle = (!Selected || Selected->NextStyle == SelStyle) ? NewIndex : Selected->NextStyle;
    Info.ApplyStyleIndex = NewIndex;
    Info.ApplyFlag = true;
    if (ValuedCommandHooks().StyleBoxStale) ValuedCommandHooks().StyleBoxStale();
    return true;
}

bool StyleListUsedOutsideSelection(TDoc& Doc, int32_t List) {
    if (List <= 0) return false;
    int32_t From = Doc.Caret.Par, To = Doc.Caret.Par;
    if (Doc.HasSelection()) {
        From = Doc.Selection->GetRange(0)->Start.Par;
        To = Doc.Selection->GetRange(Doc.Selection->RangeCount() - 1)->End.Par;
    }
    for (int32_t P = 0; P < Doc.ParCount(); ++P) {
        if (P >= From && P <= To) continue;
        const TPar& Par = *Doc.Pars[size_t(P)];
        if (Doc.StoryOfPar(P) != stMain) continue;
        if (GetParFormatField(Par.ParFormat, paList) != List) continue;
        const int32_t S = GetParFormatField(Par.ParFormat, paStyle);
        const TStyle* Style = Doc.Styles ? Doc.Styles->At(S) : nullptr;
        if (Style && GetParFormatField(Style->ParFormat, paList) == List) continue;   // the style owns the list
        return true;
    }
    return false;
}

void InstallValuedCommands() {
    CommandHooks().ValuedWindowExists = [](int32_t Id) {
        return Id == 203600 ? bool(ValuedCommandHooks().OpenGoToWindow) : bool(ValuedCommandHooks().OpenTabsDialog);
    };
    TCommandManager& M = CommandManager();
    M.SetValuedGroup(200000, std::make_unique<TVcGroup200>());
    M.SetValuedGroup(203000, std::make_unique<TVcGroup203>());
    M.SetValuedGroup(206000, std::make_unique<TVcGroup206>());
    M.SetValuedGroup(209000, std::make_unique<TVcGroup209>());
    M.SetValuedGroup(212000, std::make_unique<TVcGroup212>());
    M.SetValuedGroup(215000, std::make_unique<TVcGroup215>());
}

} // namespace qv
