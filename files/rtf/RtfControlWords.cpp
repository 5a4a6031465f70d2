#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "files/ReaderRoutines.h"
#include "files/rtf/RtfReader.h"
#include "foundation/Locale.h"

#include <algorithm>

namespace qv {

namespace {

int32_t RtfUnderlineCode(int32_t Id) {
    switch (Id) {
    case rwUlnone: return 0;
    case rwUlw: return 2;
    case rwUldb: return 3;
    case rwUld: return 4;
    case rwUlth: return 6;
    case rwUldash: return 7;
    case rwUldashd: return 9;
    case rwUldashdd: return 10;
    case rwUlwave: return 11;
    case rwUlthd: return 20;
    case rwUlthdash: return 23;
    case rwUlthdashd: return 25;
    case rwUlthdashdd: return 26;
    case rwUlhwave: return 27;
    case rwUlldash: return 39;
    case rwUluldbwave: return 43;
    case rwUlthldash: return 55;
    default: return -1;
    }
}

int32_t RtfBorderStyleCode(int32_t Id) {
    switch (Id) {
    case rwBrdrs: return 1;
    case rwBrdrth: return 2;
    case rwBrdrdb: return 3;
    case rwBrdrhair: return 5;
    case rwBrdrdot: return 6;
    case rwBrdrdash: return 7;
    case rwBrdrdashd: return 8;
    case rwBrdrdashdd: return 9;
    case rwBrdrtriple: return 10;
    case rwBrdrtnthsg: return 11;
    case rwBrdrthtnsg: return 12;
    case rwBrdrtnthtnsg: return 13;
    case rwBrdrtnthmg: return 14;
    case rwBrdrthtnmg: return 15;
    case rwBrdrtnthtnmg: return 16;
    case rwBrdrtnthlg: return 17;
    case rwBrdrthtnlg: return 18;
    case rwBrdrtnthtnlg: return 19;
    case rwBrdrwavy: return 20;
    case rwBrdrwavydb: return 21;
    case rwBrdrdashsm: return 22;
    case rwBrdrdashdotstr: return 23;
    case rwBrdremboss: return 24;
    case rwBrdrengrave: return 25;
    case rwBrdroutset: return 26;
    case rwBrdrinset: return 27;
    case rwBrdrnone: return 255;
    default: return -1;
    }
}

inline int32_t RtfClampTwips(int32_t V, int32_t Low, int32_t High) { return std::clamp(V, Low, High); }

// Note settings words: number style, restart, placement, start; the "s" forms
// share the meaning.
int32_t RtfNoteNumberStyle(int32_t Id) {
    switch (Id) {
    case rwFtnnar: case rwSftnnar: case rwAftnnar: case rwSaftnnar: return 0;
    case rwFtnnruc: case rwSftnnruc: case rwAftnnruc: case rwSaftnnruc: return 1;
    case rwFtnnrlc: case rwSftnnrlc: case rwAftnnrlc: case rwSaftnnrlc: return 2;
    case rwFtnnauc: case rwSftnnauc: case rwAftnnauc: case rwSaftnnauc: return 3;
    case rwFtnnalc: case rwSftnnalc: case rwAftnnalc: case rwSaftnnalc: return 4;
    case rwFtnnchi: case rwSftnnchi: case rwAftnnchi: case rwSaftnnchi: return 9;
    default: return -1;
    }
}

} // namespace

int32_t TRtfReader::ColorOf(int32_t N) const {
    return N >= 0 && N < int32_t(Colors.size()) ? Colors[size_t(N)] : int32_t(0xFF000000);
}

int32_t TRtfReader::NormalizeLanguage(int32_t N) const { return NormalizeLanguageId(N); }

bool TRtfReader::TocHyperlinkSkip(const TCharFormat& CF, int32_t Slot, int32_t Value) const {
    if (!(Flags & rfInToc) || CF[csCharStyle] == UnsetInt32 || Slot == csCharStyle || Slot == 16 || Slot == 22)
        return false;
    for (const auto& S : CharStyles) {
        if (S->SourceNumber != CF[csCharStyle]) continue;
        AnsiString Name = S->Name;
        for (auto& C : Name) C = char(std::tolower(uint8_t(C)));
        if (Name == "hyperlink" && S->CharFormat[Slot] == Value) return true;
    }
    return false;
}

void TRtfReader::PlainFormat(TCharFormat& CF) {
    SetChar(CF, csFont, DefaultFont.FontEntry);
    for (int Slot = 1; Slot <= 21; ++Slot) SetChar(CF, Slot, DefaultCharFormat[Slot]);
    SetChar(CF, csLanguage, Doc.FileState.DefaultLanguage ? Doc.FileState.DefaultLanguage : DefaultCharFormat[csLanguage]);
    CharShading = 0;
    CharPatternColor = int32_t(0xFF000000);
}

int32_t TRtfReader::FindStyleByNumber(int32_t Number) const {
    const TStyleList& Styles = *Doc.Styles;
    for (int32_t I = Styles.Count() - 1; I >= 0; --I)
        if (Styles.Items[size_t(I)]->SourceNumber == Number) return I;
    return 0;
}

TAutoList* TRtfReader::FindListByNumber(int32_t Number) const {
    for (auto It = Doc.Lists.rbegin(); It != Doc.Lists.rend(); ++It) {
        auto Found = R.ListOverrideNumbers.find(It->get());
        if (Found == R.ListOverrideNumbers.end()) continue;
        if (std::find(Found->second.begin(), Found->second.end(), Number) != Found->second.end()) return It->get();
    }
    return nullptr;
}

void TRtfReader::SectionDefaults() {
    if (Doc.Sections.size() < 2 || (Flags & (rfInNote | rfInHeaderFooter))) return;
    const TNoteSettings Foot = Section->FootnoteSettings, End = Section->EndnoteSettings;
    const uint8_t Mirror = Section->PageParams.MirrorMargins, Facing = Section->PageParams.FacingPages;
    Section->SectFormat = DefaultSectionFormat;
    const TPageParams& First = Doc.Sections.front()->PageParams;
    TPageParams& P = Section->PageParams;
    InitPageParams(P);
    P.PageWidth = First.PageWidth;
    P.PageHeight = First.PageHeight;
    P.LeftMargin = First.LeftMargin;
    P.RightMargin = First.RightMargin;
    P.TopMargin = First.TopMargin;
    P.BottomMargin = First.BottomMargin;
    P.MirrorMargins = Mirror;
    P.FacingPages = Facing;
    Section->PageNumberStyle = 0;
    Section->PageNumberStart = -1;
    Section->FootnoteSettings = Foot;
    Section->EndnoteSettings = End;
}

void TRtfReader::ControlWord(const TRtfToken& Token, int32_t Id, TCharFormat& CF, TParFormat& PF) {
    const int32_t N = RtfWordParam(Token);
    auto NOrOne = [&] { return RtfWordParamOrOne(Token); };
    auto Slot = [&](int32_t S, int32_t V) {
        if (TocHyperlinkSkip(CF, S, V)) return;
        SetChar(CF, S, V);
    };
    auto Attr = [&](int A, int32_t V) { SetParFormatField(PF, A, V); };
    TPageParams& Page = Section->PageParams;
    TTableRowFormat& RowFormat = Row->Format;
    TTableCellFormat& CellFormat = PendingCell.Format;
    const bool Text = !Ignore && !(Flags & rfFieldInst);

    switch (Id) {
    // ---- Character format ------------------------------------------------------
    case rwF: Slot(csFont, FindFont(N).FontEntry); break;
    case rwFs:
        if (N >= 2 && N <= 2000) Slot(csSize, N);
        break;
    case rwB: Slot(csBold, NOrOne()); break;
    case rwI: Slot(csItalic, NOrOne()); break;
    case rwStrike: Slot(csStrike, NOrOne()); break;
    case rwScaps: Slot(csSmallCaps, NOrOne()); break;
    case rwCaps: Slot(csAllCaps, NOrOne()); break;
    case rwShad: Slot(csShadow, NOrOne()); break;
    case rwOutl: Slot(csOutline, NOrOne()); break;
    case rwEmbo: Slot(csEmboss, NOrOne()); break;
    case rwImpr: Slot(csEngrave, NOrOne()); break;
    case rwStriked: Slot(csDoubleStrike, N != 0 ? 1 : 0); break;
    case rwUl: Slot(csUnderline, NOrOne() != 0 ? 1 : 0); break;
    case rwUlnone: case rwUlw: case rwUldb: case rwUld: case rwUlth: case rwUldash: case rwUldashd:
    case rwUldashdd: case rwUlwave: case rwUlthd: case rwUlthdash: case rwUlthdashd: case rwUlthdashdd:
    case rwUlhwave: case rwUlldash: case rwUluldbwave: case rwUlthldash: Slot(csUnderline, RtfUnderlineCode(Id)); break;
    case rwUlc: Slot(csUnderlineColor, ColorOf(N)); break;
    case rwCs: Slot(csCharStyle, N); break;
    case rwCf: Slot(csTextColor, ColorOf(N)); break;
    case rwHighlight: Slot(csHighlight, ColorOf(N)); break;
    case rwChcbpat:
        if (CharShading == 0 && CharPatternColor == int32_t(0xFF000000)) Slot(csHighlight, ColorOf(N));
        break;
    case rwChshdng: CharShading = N; break;
    case rwChcfpat: CharPatternColor = ColorOf(N); break;
    case rwSuper: Slot(csScript, 1); break;
    case rwSub: Slot(csScript, 2); break;
    case rwNosupersub: Slot(csScript, 0); break;
    case rwCharscalex:
        if (N >= 1 && N <= 600) Slot(csScale, N);
        break;
    case rwExpnd: Slot(csSpacing, int32_t(std::clamp<int64_t>(int64_t(N) * 5, INT32_MIN + 1, INT32_MAX))); break;
    case rwExpndtw: Slot(csSpacing, N); break;
    case rwUp: Slot(csOffset, N / 2); break;
    case rwDn: Slot(csOffset, -(N / 2)); break;
    case rwKerning: Slot(csKerning, N); break;
    case rwLang: Slot(csLanguage, NormalizeLanguage(N)); break;
    case rwPlain: PlainFormat(CF); break;
    case rwDeflang:
        Doc.FileState.DefaultLanguage = NormalizeLanguage(N);
        SetChar(Char, csLanguage, Doc.FileState.DefaultLanguage);
        break;

    // ---- Paragraph format ------------------------------------------------------------
    case rwFi: Attr(paFirstIndent, N); break;
    case rwLi: Attr(paLeftIndent, N); break;
    case rwRi: Attr(paRightIndent, N); break;
    case rwSl:
        Attr(paLineSpacing, N == 0 || N == 1000 ? 240 : N);
        Attr(paLineRule, 0);
        break;
    case rwSlmult: {
        Attr(paLineRule, N);
        const int32_t Value = GetParFormatField(PF, paLineSpacing);
        if (N != 0 && Value < 0 && Value != -32768 && Value != UnsetInt32) Attr(paLineRule, 0);
        break;
    }
    case rwQl: Attr(paAlignment, 0); break;
    case rwQc: Attr(paAlignment, 1); break;
    case rwQr: Attr(paAlignment, 2); break;
    case rwQj: Attr(paAlignment, 3); break;
    case rwKeepn: Attr(paKeepWithNext, 1); break;
    case rwKeepnoff: Attr(paKeepWithNext, 0); break;
    case rwKeep: Attr(paKeepTogether, 1); break;
    case rwKeepoff: Attr(paKeepTogether, 0); break;
    case rwPagebb: Attr(paPageBreakBefore, 1); break;
    case rwPagebboff: Attr(paPageBreakBefore, 0); break;
    case rwWidctlpar: Attr(paWidowControl, 1); break;
    case rwNowidctlpar: Attr(paWidowControl, 0); break;
    case rwHyphpar: Attr(paNoHyphenation, NOrOne() ^ 1); break;
    case rwSb: Attr(paSpaceBefore, N); break;
    case rwSa: Attr(paSpaceAfter, N); break;
    case rwSbauto:
    case rwSaauto: {
        const int A = Id == rwSbauto ? paSpaceBefore : paSpaceAfter;
        if (N == 1) Attr(A, -20);
        else if (GetParFormatField(PF, A) == -20) Attr(A, 0);
        break;
    }
    case rwContextualspace: Attr(paContextualSpacing, NOrOne()); break;
    case rwNoline: Attr(paNoLineNumbers, NOrOne()); break;
    case rwS: Attr(paStyle, (Flags & rfStyleSheet) ? N : FindStyleByNumber(N)); break;
    case rwOutlinelevel: Attr(paOutlineLevel, N >= 0 && N <= 9 ? N : 9); break;
    case rwTx:
        if (PendingTabKind != tkList) TabListAddStop(PendingTabs, PackTabStop(N, PendingTabKind, PendingTabLeader));
        PendingTabKind = PendingTabLeader = 0;
        break;
    case rwTb: TabListAddStop(PendingTabs, PackTabStop(N, tkBar, tlNone)); break;
    case rwTqc: PendingTabKind = 1; break;
    case rwTqr: PendingTabKind = 2; break;
    case rwTqdec: PendingTabKind = 3; break;
    case rwJclisttab: PendingTabKind = 6; break;
    case rwTldot: PendingTabLeader = 1; break;
    case rwTlhyph: PendingTabLeader = 2; break;
    case rwTlul: PendingTabLeader = 3; break;
    case rwLs:
        if (Flags & rfListOverride) {
            OverrideListNumber = std::max(1, N);
        } else if (Flags & rfStyleSheet) {
            Attr(paList, N);
        } else if (TAutoList* List = FindListByNumber(N)) {
            Attr(paList, List->Ref());
        }
        break;
    case rwIlvl: Attr(paListLevel, std::clamp(N, 0, 8)); break;
    case rwIntbl:
        if (!R.Flags.NoTables) {
            SetParFormatField(Cur->ParFormat, paTableLevel, 1);
            Doc.FileState.HasTables = true;
        }
        break;
    case rwCollapsedh:
        if (!TargetNotMain() && !(Flags & (rfInNote | rfInHeaderFooter))) {
            SetParFormatField(Cur->ParFormat, paCollapsed, 1);
            Doc.FileState.HasCollapsedHeadings = true;
        }
        break;
    case rwCbpat:
        if (ParShading == 0 && ParPatternColor == int32_t(0xFF000000) && ColorOf(N) != int32_t(0xFF000000))
            Attr(paShading, ColorOf(N));
        break;
    case rwShading: ParShading = N; break;
    case rwCfpat: ParPatternColor = ColorOf(N); break;
    case rwPard: {
        ResetPendingTabsAndBorders();
        const int32_t Keep = (&PF == &Cur->ParFormat && ParHasText()) ? GetParFormatField(PF, paPageBreakBefore) : 0;
        PF = DefaultParFormat;
        Attr(paPageBreakBefore, Keep == UnsetInt32 ? 0 : Keep);
        Attr(paWidowControl, Doc.FileState.WidowControlDefault);
        ParShading = 0;
        ParPatternColor = int32_t(0xFF000000);
        DropCap = TRtfDropCap{};
        break;
    }

    // ---- Borders ------------------------------------------------------------------------
    case rwBrdrl: case rwBrdrt: case rwBrdrr: case rwBrdrb: case rwBrdrbtw: {
        Flags |= rfBordersPending;
        const int Side = Id == rwBrdrl ? 0 : Id == rwBrdrt ? 1 : Id == rwBrdrr ? 2 : Id == rwBrdrb ? 3 : 4;
        Targets = &PendingBorders.Sides[size_t(Side)];
        PendingBorders.SidesGiven |= uint8_t(1u << Side);
        TargetsLeft = 0x0F;
        break;
    }
    case rwClbrdrl: Targets = &CellFormat.Borders[0]; TargetsLeft = 0x0F; break;
    case rwClbrdrt: Targets = &CellFormat.Borders[1]; TargetsLeft = 0x0F; break;
    case rwClbrdrr: Targets = &CellFormat.Borders[2]; TargetsLeft = 0x0F; break;
    case rwClbrdrb: Targets = &CellFormat.Borders[3]; TargetsLeft = 0x0F; break;
    case rwTrbrdrl: Targets = &RowFormat.Borders[0]; TargetsLeft = 0x0F; break;
    case rwTrbrdrt: Targets = &RowFormat.Borders[1]; TargetsLeft = 0x0F; break;
    case rwTrbrdrr: Targets = &RowFormat.Borders[2]; TargetsLeft = 0x0F; break;
    case rwTrbrdrb: Targets = &RowFormat.Borders[3]; TargetsLeft = 0x0F; break;
    case rwTrbrdrh: Targets = &RowFormat.Borders[4]; TargetsLeft = 0x0F; break;
    case rwTrbrdrv: Targets = &RowFormat.Borders[5]; TargetsLeft = 0x0F; break;
    case rwBrdrw:
        if (Targets && (TargetsLeft & 1)) Targets->Width = N;
        TargetsLeft &= uint8_t(~1);
        break;
    case rwBrdrcf:
        if (Targets && (TargetsLeft & 4)) Targets->Color = ColorOf(N);
        TargetsLeft &= uint8_t(~4);
        break;
    case rwBrsp:
        if (Targets && (TargetsLeft & 8)) Targets->Spacing = N;
        TargetsLeft &= uint8_t(~8);
        break;

    // ---- Rows and cells ----------------------------------------------------------------
    case rwTrowd:
        Row = NewRow(nullptr);
        CellJoinsLeft.clear();
        PendingJoinsLeft = 0;
        for (auto& B : Row->Format.Borders) B.Color = int32_t(0xFF000000);
        Targets = nullptr;
        break;
    case rwTrleft: Row->LeftEdge = RtfClampTwips(N, -31680, 31680); break;
    case rwTrrh: RowFormat.Height = RtfClampTwips(N, -31680, 31680); break;
    case rwTrgaph: RowFormat.Paddings[0] = RowFormat.Paddings[2] = RtfClampTwips(N, 0, 31680); break;
    case rwTrpaddl: RowFormat.Paddings[0] = RtfClampTwips(N, 0, 31680); break;
    case rwTrpaddt: RowFormat.Paddings[1] = RtfClampTwips(N, 0, 31680); break;
    case rwTrpaddr: RowFormat.Paddings[2] = RtfClampTwips(N, 0, 31680); break;
    case rwTrpaddb: RowFormat.Paddings[3] = RtfClampTwips(N, 0, 31680); break;
    case rwTrql: RowFormat.Alignment = 0; break;
    case rwTrqc: RowFormat.Alignment = 1; break;
    case rwTrqr: RowFormat.Alignment = 2; break;
    case rwTrkeep: RowFormat.KeepTogether = 1; break;
    case rwTrhdr: RowFormat.HeaderRow = 1; break;
    case rwTrftswidth: RowFormat.WidthUnit = N; break;
    case rwTrwwidth: RowFormat.PreferredWidth = RowFormat.WidthUnit == 2 ? N : 0; break;
    case rwTrcbpat: RowFormat.Background = N < 0 ? int32_t(0xFF000000) : ColorOf(N); break;
    case rwTrcfpat: RowFormat.PatternColor = N < 0 ? int32_t(0xFF000000) : ColorOf(N); break;
    case rwTrshdng:
        if (N >= 0 && N <= 10000) RowFormat.Shading = N;
        break;
    case rwCellx:
        if (!R.Flags.NoTables && int32_t(Row->Cells.size()) < MaxCellsPerRow) {
            PendingCell.RightEdge = std::min(N, 31680);
            Row->Cells.push_back(PendingCell);
            ResetPendingCell();
            CellJoinsLeft.resize(Row->Cells.size() - 1, 0);
            CellJoinsLeft.push_back(PendingJoinsLeft);
            PendingJoinsLeft = 0;
        }
        Targets = nullptr;
        break;
    // Cell paddings are written the way the common word processors write them:
    // "clpadt" holds the left padding and "clpadl" the top one (a cell of a
    // default table carries clpadt108 and clpadr108, the two side paddings).
    case rwClpadt: CellFormat.Paddings[1] = RtfClampTwips(N, 0, 31680); break;
    case rwClpadl: CellFormat.Paddings[0] = RtfClampTwips(N, 0, 31680); break;
    case rwClpadr: CellFormat.Paddings[2] = RtfClampTwips(N, 0, 31680); break;
    case rwClpadb: CellFormat.Paddings[3] = RtfClampTwips(N, 0, 31680); break;
    case rwClvertalt: CellFormat.VerticalAlign = 0; break;
    case rwClvertalc: CellFormat.VerticalAlign = 1; break;
    case rwClvertalb: CellFormat.VerticalAlign = 2; break;
    case rwClvmgf: PendingCell.FirstMerged = PendingCell.Merged = 1; break;
    case rwClvmrg: PendingCell.Merged = 1; break;
    case rwClrltvwdth: CellFormat.RelativeWidth = 1; break;
    case rwClcbpat: CellFormat.Background = N < 0 ? int32_t(0xFF000000) : ColorOf(N); break;
    case rwClcfpat: CellFormat.PatternColor = N < 0 ? int32_t(0xFF000000) : ColorOf(N); break;
    case rwClshdng:
        if (N >= 0 && N <= 10000) CellFormat.Shading = N;
        break;

    // ---- Section and page -----------------------------------------------------------------
    case rwSectd: SectionDefaults(); break;
    case rwPaperw: case rwPgwsxn: Page.PageWidth = N; break;
    case rwPaperh: case rwPghsxn: Page.PageHeight = N; break;
    case rwMargl: case rwMarglsxn: Page.LeftMargin = N; break;
    case rwMargr: case rwMargrsxn: Page.RightMargin = N; break;
    case rwMargt: case rwMargtsxn: Page.TopMargin = N; break;
    case rwMargb: case rwMargbsxn: Page.BottomMargin = N; break;
    case rwHeadery: Page.HeaderDistance = N; break;
    case rwFootery: Page.FooterDistance = N; break;
    case rwLandscape: case rwLndscpsxn: Page.Orientation = 1; break;
    case rwMargmirror: Doc.Sections.front()->PageParams.MirrorMargins = 1; break;
    case rwFacingp: Doc.Sections.front()->PageParams.FacingPages = 1; break;
    case rwTitlepg: Page.TitlePage = 1; break;
    case rwEndnhere: Page.NoEndnotesHere = 0; break;
    case rwCols: Section->SectFormat.ColumnCount = std::clamp(N, 1, MaxColumns); break;
    case rwColsx: Section->SectFormat.ColumnSpacing = N; break;
    case rwColno: ColumnNumber = std::clamp(N, 1, std::max(1, Section->SectFormat.ColumnCount)); break;
    case rwColw:
    case rwColsr: {
        const int32_t Column = std::clamp(ColumnNumber - 1, 0, MaxColumns - 1);
        if (Id == rwColw) Section->SectFormat.Columns[size_t(Column)].Width = N;
        else Section->SectFormat.Columns[size_t(Column)].SpaceAfter = N;
        Section->SectFormat.EqualColumns = 0;
        break;
    }
    case rwLinebetcol: Section->SectFormat.LineBetween = 1; break;
    case rwLinemod: Page.LineNumberCountBy = N >= 0 && N <= 100 ? N : 0; break;
    case rwLinex: Page.LineNumberDistance = N >= 0 && N <= 31680 ? N : 0; break;
    case rwLinestarts: Page.LineNumberStart = N >= 1 && N <= 32767 ? N : 1; break;
    case rwLinerestart: Page.LineNumberRestart = 1; break;
    case rwLineppage: Page.LineNumberRestart = 0; break;
    case rwLinecont: Page.LineNumberRestart = 2; break;
    case rwPgndec: Section->PageNumberStyle = 0; break;
    case rwPgnlcltr: Section->PageNumberStyle = 1; break;
    case rwPgnucltr: Section->PageNumberStyle = 2; break;
    case rwPgnlcrm: Section->PageNumberStyle = 3; break;
    case rwPgnucrm: Section->PageNumberStyle = 4; break;
    case rwPgncont: Section->PageNumberStart = -1; break;
    case rwPgnrestart: Section->PageNumberStart = 1; break;
    case rwPgnstarts: Section->PageNumberStart = N; break;
    case rwSbknone: case rwSbkpage: case rwSbkeven: case rwSbkodd:
        if (Doc.Sections.size() >= 2)
            Doc.Sections[Doc.Sections.size() - 2]->SectFormat.BreakKind =
                uint8_t(Id == rwSbknone ? 0 : Id == rwSbkpage ? 1 : Id == rwSbkeven ? 2 : 3);
        break;
    case rwFtnbj: case rwSftnbj: Section->FootnoteSettings.Placement = 1; break;
    case rwFtntj: case rwSftntj: Section->FootnoteSettings.Placement = 2; break;
    case rwFtnnar: case rwFtnnruc: case rwFtnnrlc: case rwFtnnauc: case rwFtnnalc: case rwFtnnchi:
    case rwSftnnar: case rwSftnnruc: case rwSftnnrlc: case rwSftnnauc: case rwSftnnalc: case rwSftnnchi:
        Section->FootnoteSettings.NumberStyle = RtfNoteNumberStyle(Id);
        break;
    case rwFtnrstcont: case rwSftnrstcont: Section->FootnoteSettings.RestartMode = 0; break;
    case rwFtnrestart: case rwSftnrestart: Section->FootnoteSettings.RestartMode = 1; break;
    case rwFtnrstpg: case rwSftnrstpg: Section->FootnoteSettings.RestartMode = 2; break;
    case rwFtnstart: case rwSftnstart: Section->FootnoteSettings.StartNumber = std::clamp(N, 1, 16383); break;
    case rwAendnotes: Section->EndnoteSettings.Placement = 0; break;
    case rwAenddoc: Section->EndnoteSettings.Placement = 3; break;
    case rwAftnnar: case rwAftnnruc: case rwAftnnrlc: case rwAftnnauc: case rwAftnnalc: case rwAftnnchi:
    case rwSaftnnar: case rwSaftnnruc: case rwSaftnnrlc: case rwSaftnnauc: case rwSaftnnalc: case rwSaftnnchi:
        Section->EndnoteSettings.NumberStyle = RtfNoteNumberStyle(Id);
        break;
    case rwAftnrstcont: case rwSaftnrstcont: Section->EndnoteSettings.RestartMode = 0; break;
    case rwAftnrestart: case rwSaftnrestart: Section->EndnoteSettings.RestartMode = 1; break;
    case rwAftnstart: case rwSaftnstart: Section->EndnoteSettings.StartNumber = std::clamp(N, 1, 16383); break;
    case rwSectfullsaved: break;   // the writer's mark; the reader keeps nothing of it

    // ---- Document and reader state -----------------------------------------------------------
    case rwDeftab: Doc.DefaultTab = N < 1 ? 720 : N; break;
    case rwWidowctrl:
        Doc.FileState.WidowControlDefault = 1;
        if (!Doc.Pars.empty()) SetParFormatField(Doc.Pars.front()->ParFormat, paWidowControl, 1);
        break;
    case rwHyphauto: Doc.HyphenateAuto = uint8_t(NOrOne() != 0); break;
    case rwHyphcaps: Doc.HyphenateCaps = uint8_t(NOrOne() != 0); break;
    case rwHyphconsec: Doc.HyphenationLimit = N; break;
    case rwHyphhotz: Doc.HyphenationZone = N; break;
    case rwViewscale: Doc.Zoom = std::clamp(N, 10, 500); break;
    case rwViewzk:
        if (N >= 0 && N <= 3) Doc.FitMode = uint8_t(N == 0 ? 0 : N == 1 ? 3 : N == 2 ? 1 : 2);
        break;
    case rwVersion: Doc.DocProps.Version = N; break;
    case rwNofpages: Doc.DocProps.Pages = N; break;
    case rwNofwords: Doc.DocProps.Words = N; break;
    case rwNofchars: Doc.DocProps.Characters = N; break;
    case rwNofcharsws: Doc.DocProps.CharactersWithSpaces = N; break;
    case rwDeflangcoding: Doc.FileState.DefaultLangCoding = N; break;
    case rwVizobank: Doc.FileState.VizoBank = true; break;
    case rwDskparnr: R.CaretPar = N; break;
    case rwDskcharnr: R.CaretChar = N; break;
    case rwWrttargtype: Doc.FileState.WritingTargetKind = N; break;
    case rwWrttarg:
        // A stored target is one not reached yet: its progress starts at 0.
        Doc.FileState.WritingTarget = N;
        Doc.FileState.WritingTargetEnd = 0;
        break;
    case rwWrttargrelto: Doc.FileState.WritingTargetRelTo = N; break;
    case rwTblseltype: Doc.FileState.TableSelectionKind = N; break;
    case rwShpsel:
        if (!R.Flags.InNote) Doc.FileState.ShapesOnly = true;
        break;
    case rwMac: Flags |= rfMac; break;
    case rwUc: SkipCount = std::clamp(N, 0, 255); break;
    case rwU: HandleUnicode(N); break;
    case rwDeleted: Ignore = NOrOne() != 0; break;
    case rwFtnalt: Flags |= rfEndnote; break;
    case rwYr: DateParts[0] = N; break;
    case rwMo: DateParts[1] = N; break;
    case rwDy: DateParts[2] = N; break;
    case rwHr: DateParts[3] = N; break;
    case rwMin: DateParts[4] = N; break;
    case rwSec: DateParts[5] = N; break;
    case rwDropcapt: DropCap.Kind = uint8_t(std::clamp(N, 0, 2)); break;
    case rwDropcapli: DropCap.Lines = uint8_t(std::clamp(N, 0, 255)); break;
    case rwDxfrtext: DropCap.Distance = int16_t(std::clamp(N, -32768, 32767)); break;
    case rwListid:
        if (Flags & rfListOverride) OverrideListId = N;
        else if (ListsRead.size() > 1) ListsRead.back()->ListId = N;
        break;
    case rwListsimple:
        if (ListsRead.size() > 1) ListsRead.back()->SingleLevel = uint8_t(NOrOne() != 0);
        break;
    case rwListhybrid:
        if (ListsRead.size() > 1) {
            ListsRead.back()->SingleLevel = 0;
            ListsRead.back()->Flags |= ListFlagHybrid;
        }
        break;
    case rwListoverridestartat:
        if (Flags & rfListOverride) Flags |= rfOverrideStartAt;
        break;

    // ---- Marks and breaks --------------------------------------------------------------------
    case rwPar:
        if (Text) ParMark();
        break;
    case rwCell:
        if (Text) CellMark();
        break;
    case rwRow:
        if (Text) RowMark();
        break;
    case rwSect:
        if (!(Flags & rfFieldInst)) SectMark();
        break;
    case rwLine:
        if (!Ignore) AppendSpecial(tcLineBreak);
        break;
    case rwPage:
    case rwColumn:
        if (Text) {
            const bool Downgrade = TargetNotMain() || CurParInTable();
            AppendSpecial(Downgrade ? tcLineBreak : Id == rwPage ? tcPageBreak : tcColumnBreak);
        }
        break;
    case rwTab:
        if (!Ignore) AppendSpecial(tcTab);
        break;
    case rwEmdash:
        if (!Ignore) AppendSpecial(tcEmDash);
        break;
    case rwEndash:
        if (!Ignore) AppendSpecial(tcEnDash);
        break;
    case rwChftn:
        if (!Ignore) AppendSpecial(tcAutoNoteNumber);
        break;
    case rwBullet: case rwLquote: case rwRquote: case rwLdblquote: case rwRdblquote:
        if (!Ignore) {
            const uint8_t Byte = Id == rwBullet ? 149 : Id == rwLquote ? 145 : Id == rwRquote ? 146
                                                      : Id == rwLdblquote ? 147 : 148;
            AppendTextBytes(&Byte, 1);
        }
        break;
    default: {
        const int32_t BorderStyle = RtfBorderStyleCode(Id);
        if (BorderStyle >= 0) {
            if (Targets && (TargetsLeft & 2)) Targets->Style = BorderStyle;
            TargetsLeft &= uint8_t(~2);
        }
        break;
    }
    }
}

} // namespace qv
