// The Word binary writer's document-wide tables (style sheet, font table, list
// tables, sections) and its fields, bookmarks, notes, header stories and the
// program's own marker bookmarks.
#include "formats/WinWordWriter.h"
#include "formats/WinWordWriterInternal.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TemplateStyles.h"
#include "files/DocWriter.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"

#include <algorithm>
#include <cstdio>

namespace qv {
namespace wwt {

// ---------------------------------------------------------------------------
// Styles

int32_t TWordWriteContext::IstdOf(int32_t StyleIndex) const {
    // An index out of range gives 0, the first style, so the result can be written without a
    // check. PrepareWordStyles has to fill Istds first.
    return StyleIndex >= 0 && size_t(StyleIndex) < Istds.size() ? Istds[size_t(StyleIndex)] : 0;
}

// Gives the document's styles their numbers in the file. Built-in ids are settled first, then they
// decide the fixed numbers 0 to 12, and the remaining styles count up from 15. WordStyleIds keeps
// the ids for the style sheet and the outline levels.
void TWordWriteContext::PrepareWordStyles() {
    // The three character styles of istd 10 to 12 exist only in the written file;
    // a document style of the same built-in id shares their istd and is not written.
    const int32_t Count = Doc.Styles->Count();
    Istds.assign(size_t(Count), 0);
    WordStyleIds.assign(size_t(Count), -1);
    std::vector<bool> Taken(size_t(BuiltInStyleCount), false);
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Id = Doc.Styles->Items[size_t(I)]->BuiltInId;
        if (Id >= 0 && Id < BuiltInStyleCount) Taken[size_t(Id)] = true;
        WordStyleIds[size_t(I)] = Id;
    }
    // A separate pass, so that an id found by BuiltInIdOfStyle can't take one that a later style
    // carries itself. If two styles match the same free id, the first gets it and the other stays
    // at -1.
    for (int32_t I = 0; I < Count; ++I) {
        if (WordStyleIds[size_t(I)] >= 0) continue;
        const int32_t Named = BuiltInIdOfStyle(*Doc.Styles->Items[size_t(I)]);
        if (Named < 0 || Named >= BuiltInStyleCount || Taken[size_t(Named)]) continue;
        Taken[size_t(Named)] = true;
        WordStyleIds[size_t(I)] = Named;
    }
    // Styles with the ids 0, 1, -1 and 65 get the numbers 0, 1, 15 and 10. 13 and 14 are not
    // handed out and become empty entries in the style sheet.
    int32_t Counter = 15;
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Id = WordStyleIds[size_t(I)];
        int32_t Istd;
        if (Id == 0) Istd = 0;
        else if (Id >= 1 && Id <= 9) Istd = Id;
        else if (Id == 65) Istd = 10;
        else if (Id == 38) Istd = 11;
        else if (Id == 42) Istd = 12;
        else Istd = Counter++;
        Istds[size_t(I)] = Istd;
    }
}

namespace {

// The format a style without a base is compared with: the defaults, but with widow control on.
// Such a style therefore writes its widow control out when it is off.
TParFormat FileBasePar() {
    TParFormat F = DefaultParFormat;
    SetParFormatField(F, paWidowControl, 1);
    return F;
}

// Appends one style: ten bytes of fixed fields, the name with its length and a closing zero, then
// the formats, each with a length in front. A paragraph style has two, paragraph before character;
// a character style passes a null Papx and has one.
void PutStd(std::string& Stsh, uint32_t Sti, bool HasUpe, uint32_t Stk, uint32_t Base, uint32_t Next, const WideString& Name,
            const std::string* Papx, const std::string& Chpx) {
    // Built apart from Stsh, because the finished size has to go in front of it.
    std::string Std;
    Put16(Std, (Sti & 0x0FFF) | (HasUpe ? 0x4000u : 0u));
    Put16(Std, Stk | (Base << 4));
    Put16(Std, (Papx ? 2u : 1u) | (Next << 4));
    Put16(Std, 0);   // bchUpe, set below
    Put16(Std, 0);
    Put16(Std, uint32_t(Name.size()));
    PutWide(Std, Name);
    Put16(Std, 0);
    if (Std.size() % 2) Std.push_back('\0');
    if (Papx) {
        // The length counts the list alone, not the padding byte that can follow it.
        Put16(Std, uint32_t(Papx->size()));
        Std += *Papx;
        if (Std.size() % 2) Std.push_back('\0');
    }
    Put16(Std, uint32_t(Chpx.size()));
    Std += Chpx;
    if (Std.size() % 2) Std.push_back('\0');
    // Byte 6 is the fourth word, left at 0 above, and takes the size with all padding included.
    Set16(Std, 6, uint32_t(Std.size()));
    Put16(Stsh, uint32_t(Std.size()));
    Stsh += Std;
}

} // namespace

void TWordWriteContext::WriteStyleSheet() {
    // Gives at least 15 entries even in a document without styles, so the three reference styles
    // at 10 to 12 have their places.
    int32_t MaxIstd = 14;
    for (int32_t V : Istds) MaxIstd = std::max(MaxIstd, V);
    const int32_t Cstd = MaxIstd + 1;
    // The style of each istd: the last document style holding it; the temporary
    // styles win over document styles of their ids.
    std::vector<int32_t> ByIstd(size_t(Cstd), -1);
    for (int32_t I = 0; I < int32_t(Istds.size()); ++I) ByIstd[size_t(Istds[size_t(I)])] = I;
    std::string Stsh;
    // 20 is the size of the ten words that follow and has to grow if one is added. The 10 among
    // them equals the bytes PutStd writes before the name's length.
    Put16(Stsh, 20);
    Put16(Stsh, uint32_t(Cstd));
    Put16(Stsh, 10);
    Put16(Stsh, 1);
    Put16(Stsh, 105);
    Put16(Stsh, 15);
    Put16(Stsh, 3);
    Put16(Stsh, 0);
    Put16(Stsh, 0);
    Put16(Stsh, 0);
    Put16(Stsh, 0);
    const TParFormat RootPar = FileBasePar();
    for (int32_t Istd = 0; Istd < Cstd; ++Istd) {
        // These three character styles come from the document's reference formats and not from its
        // style list. Number 10 has no formats and no base, and 11 and 12 are based on it.
        if (Istd >= 10 && Istd <= 12) {
            static const char16_t* const Names[3] = {u"Default Paragraph Font", u"Footnote Reference", u"Endnote Reference"};
            static const uint32_t Ids[3] = {65, 38, 42};
            std::string Chpx;
            if (Istd != 10) {
                TCharFormat F = Istd == 11 ? Doc.FootnoteRefFormat : Doc.EndnoteRefFormat;
                F[csCharStyle] = UnsetInt32;
                const bool Saved = InNoteRef;
                // With the flag set EncodeCharSprms would begin with the reference style's own
                // number, and the style would refer to itself.
                const_cast<TWordWriteContext*>(this)->InNoteRef = false;
                EncodeCharSprms(F, Chpx);
                InNoteRef = Saved;
            }
            PutStd(Stsh, Ids[Istd - 10], true, 2, Istd == 10 ? 0x0FFF : 10, uint32_t(Istd), Names[Istd - 10], nullptr, Chpx);
            continue;
        }
        const int32_t Index = ByIstd[size_t(Istd)];
        if (Index < 0 && Istd == 0) {
            // A document without a first style still gets one, in the formats its
            // paragraphs are written against.
            TCharFormat Char = DefaultCharFormat;
            Char[csCharStyle] = UnsetInt32;
            TParFormat Par = DefaultParFormat;
            ParFormatUnsetEqual(Par, RootPar);
            UnsetParFormatField(Par, paStyle);
            std::string Papx, Chpx;
            EncodeParSprms(Par, Papx, true, nullptr);
            // The style field was unset above, so the list lacks its leading number; two zero
            // bytes supply style 0.
            Papx.insert(0, std::string(2, '\0'));
            EncodeCharSprms(Char, Chpx);
            PutStd(Stsh, 0, true, 1, 0x0FFF, 0, u"Normal", &Papx, Chpx);
            continue;
        }
        // A size of 0 holds the place of a number without a style. Leaving the entry out would
        // shift the later styles to wrong numbers.
        if (Index < 0) {
            Put16(Stsh, 0);
            continue;
        }
        const TStyle& S = *Doc.Styles->Items[size_t(Index)];
        TCharFormat Char = DefaultCharFormat;
        TParFormat Par = DefaultParFormat;
        S.GetEffectiveFormats(&Char, &Par, 0);
        // A style based on itself is treated as having no base.
        const bool HasBase = S.BasedOn >= 0 && S.BasedOn < Doc.Styles->Count() && S.BasedOn != Index;
        // A style without a base carries its whole character format, whatever a
        // reader's own defaults are.
        TCharFormat BaseChar = ClearCharFormat;
        TParFormat BasePar = RootPar;
        if (HasBase) {
            BaseChar = DefaultCharFormat;
            BasePar = DefaultParFormat;
            Doc.Styles->Items[size_t(S.BasedOn)]->GetEffectiveFormats(&BaseChar, &BasePar, 0);
        }
        // Both formats hold everything inherited, so what is left after the comparison is what
        // this style changes itself. The character style slot is cleared in every case.
        for (int K = 0; K < CharFormatSlotCount; ++K)
            if (Char[K] == BaseChar[K] || K == csCharStyle) Char[K] = UnsetInt32;
        ParFormatUnsetEqual(Par, BasePar);
        UnsetParFormatField(Par, paStyle);
        // The index becomes the list's leading style number. EncodeParSprms also needs it to leave
        // out a heading's outline level and to walk the base styles for tabs.
        SetParFormatField(Par, paStyle, Index);
        std::string Papx;
        EncodeParSprms(Par, Papx, true, nullptr);
        std::string Chpx;
        EncodeCharSprms(Char, Chpx);
        const int32_t Id = WordStyleIds[size_t(Index)];
        // Ids from 0 to 90 are written as they are; others, -1 included, get 0x0FFE, the mark of a
        // user's own style.
        const uint32_t Sti = Id >= 0 && Id <= 90 ? uint32_t(Id) : 0x0FFE;
        // A style without a valid following style is followed by itself.
        const int32_t Next = S.NextStyle >= 0 && S.NextStyle < Doc.Styles->Count() ? IstdOf(S.NextStyle) : Istd;
        PutStd(Stsh, Sti, Sti != 0x0FFE, 1, HasBase ? uint32_t(IstdOf(S.BasedOn)) : 0x0FFF, uint32_t(Next),
               AnsiToWide(S.Name), &Papx, Chpx);
    }
    WriteTableBlock(fpwStshf, Stsh);
}

// ---------------------------------------------------------------------------
// Fonts

void TWordWriteContext::NumberFontsForWord() {
    // Numbers the fonts for the file: Times 0, Symbol 1 and the other used fonts from 2 in the
    // manager's order. Used has to be marked before this for the fonts of the text, and formats
    // can be encoded after it, since FtcOf reads these numbers.
    TFontManager& M = FontManager();
    // Cleared first, so a number from an earlier write can't pass for a current one.
    for (auto& F : M.Fonts) F->WordFtc = INT32_MIN;
    if (TRegFont* T = M.Font(M.TimesFont)) {
        T->Used = true;
        T->WordFtc = 0;
    }
    if (TRegFont* S = M.Font(M.SymbolFont)) {
        S->Used = true;
        S->WordFtc = 1;
    }
    for (auto& F : Doc.Fields) {
        if (F->Kind != fkField || F->FieldType != ftSymbol) continue;
        // The font a SYMBOL field names after "\f".
        const std::vector<WideString> Args = SplitFieldCode(F->CodeText);
        // Stops one short so that an argument follows the switch; a switch at the very end names
        // no font. FindOrAddFont can add a font, so this loop has to run before the remaining
        // numbers are given out.
        for (size_t I = 0; I + 1 < Args.size(); ++I)
            if (Args[I] == u"\\f" || Args[I] == u"\\F") {
                const int32_t Font = M.FindOrAddFont(WideToAnsi(Args[I + 1]), 1, false);
                if (TRegFont* R = M.Font(Font); R && R->WordFtc == INT32_MIN) R->Used = true;
            }
    }
    int32_t Next = 2;
    for (auto& F : M.Fonts)
        if (F->Used && F->WordFtc == INT32_MIN) F->WordFtc = Next++;
}

void TWordWriteContext::WriteFontTable() {
    TFontManager& M = FontManager();
    std::vector<TRegFont*> Order;
    for (auto& F : M.Fonts)
        if (F->WordFtc != INT32_MIN) Order.push_back(F.get());
    // Entries don't carry their number, a reader counts them. The order therefore has to follow
    // WordFtc and not the manager's list.
    std::stable_sort(Order.begin(), Order.end(), [](const TRegFont* A, const TRegFont* B) { return A->WordFtc < B->WordFtc; });
    std::string Sttb;
    Put16(Sttb, uint32_t(Order.size()));
    Put16(Sttb, 0);
    for (TRegFont* F : Order) {
        // cbFfnM1 is one byte: longer names are cut to 31 units.
        WideString Name = AnsiToWide(F->GetFaceName());
        if (Name.size() > 31) Name.resize(31);
        // The size of the entry without this byte: 40 fixed bytes, the name and its closing zero.
        // A name of 5 units gives 40 + 12 - 1 = 51, and the longest allowed, 31 units, gives 103.
        Put8(Sttb, uint32_t(40 + 2 * (Name.size() + 1) - 1));
        Put8(Sttb, 0);
        Put16(Sttb, 0);
        Put8(Sttb, uint32_t(F->Charset));
        Put8(Sttb, 0);
        Sttb.append(10 + 24, '\0');
        PutWide(Sttb, Name);
        Put16(Sttb, 0);
        // The mark is used up here, so the next write has to mark its fonts again.
        F->Used = false;
    }
    WriteTableBlock(fpwSttbfFfn, Sttb);
}

// ---------------------------------------------------------------------------
// Lists

void TWordWriteContext::WriteListTables() {
    const std::vector<TAutoList*>& Lists = W.UsedLists;
    if (Lists.empty()) return;
    std::string Lst;
    Put16(Lst, uint32_t(Lists.size()));
    for (size_t I = 0; I < Lists.size(); ++I) {
        // The list's id, 0x10000 for the first and 0x10001 for the next. The override entries
        // further down repeat this sum, and both have to agree for a reader to find the list.
        Put32(Lst, uint32_t(I + 1) + 0xFFFF);
        Put32(Lst, 0);
        // One word for each of the nine levels; 0x0FFF says that no style is linked to it.
        for (int K = 0; K < 9; ++K) Put16(Lst, 0x0FFF);
        // Bit 0 a single-level list, bit 4 a hybrid one.
        Put8(Lst, (Lists[I]->SingleLevel ? 1u : 0u) | (Lists[I]->Flags & ListFlagHybrid));
        Put8(Lst, 0);
    }
    for (TAutoList* L : Lists) {
        for (int32_t Level = 0; Level < L->UsedLevelCount(); ++Level) {
            const TListLevel& V = L->Levels[size_t(Level)];
            TParFormat Par = V.ParFormat;
            // Tabs are taken out and written below as plain additions, since EncodeParSprms would
            // write them as a change against a style. With the style field unset the list begins
            // directly with its sprms, as a level's list has to.
            const int32_t Tabs = GetParFormatField(Par, paTabs);
            UnsetParFormatField(Par, paTabs);
            UnsetParFormatField(Par, paStyle);
            UnsetParFormatField(Par, paList);
            UnsetParFormatField(Par, paListLevel);
            std::string Papx;
            EncodeParSprms(Par, Papx, true, nullptr);
            if (Tabs != UnsetInt32 && Tabs > 0)
                if (const TTabTable* T = TabManager().TabList(Tabs)) {
                    // 84 stops are the most the one-byte length allows: 2 + 3 * 84 = 254. The zero
                    // after the length says that no stop is deleted.
                    const size_t Count = std::min<size_t>(T->Stops.size(), 84);
                    Put16(Papx, 0xC615);
                    Put8(Papx, uint32_t(2 + 3 * Count));
                    Put8(Papx, 0);
                    Put8(Papx, uint32_t(Count));
                    for (size_t K = 0; K < Count; ++K) Put16(Papx, uint32_t(TabStopPosition(T->Stops[K])));
                    for (size_t K = 0; K < Count; ++K) {
                        const TTabStop S = UnpackTabStop(T->Stops[K]);
                        Put8(Papx, uint32_t((S.Kind & 7) | ((S.Leader & 7) << 3)));
                    }
                }
            std::string Chpx;
            TCharFormat Char = V.CharFormat;
            Char[csCharStyle] = UnsetInt32;
            EncodeCharSprms(Char, Chpx);
            // A negative index means no picture bullet. It is written as 0, and the flag in the
            // next sprm tells that apart from the first picture.
            Sprm32(Chpx, 0x6887, uint32_t(std::max(0, PictureBulletIndex(L, Level))));
            Sprm16(Chpx, 0x4888, PictureBulletIndex(L, Level) >= 0 ? 1 : 0);
            const WideString Positions = ListLevelNumberPositions(V.LevelText);
            Put32(Lst, uint32_t(V.StartNumber));
            Put8(Lst, uint32_t(V.NumberStyle));
            Put8(Lst, uint32_t((V.Alignment & 3) | (V.Legal ? 4 : 0) | (V.NoRestart ? 8 : 0)));
            // Nine bytes, one for each level number that can occur in the text; unused places are
            // 0.
            for (size_t K = 0; K < 9; ++K) Put8(Lst, K < Positions.size() ? uint32_t(Positions[K]) : 0);
            Put8(Lst, V.Follow);
            Put32(Lst, 0);
            Put32(Lst, 0);
            // The character list's length comes before the paragraph list's, although the lists
            // themselves follow in the opposite order.
            Put8(Lst, uint32_t(Chpx.size()));
            Put8(Lst, uint32_t(Papx.size()));
            Put8(Lst, 0);
            Put8(Lst, 0);
            Lst += Papx;
            Lst += Chpx;
            Put16(Lst, uint32_t(V.LevelText.size()));
            PutWide(Lst, V.LevelText);
        }
    }
    // The pair's length covers the count and the definitions; the levels follow
    // right after them, outside it, where other readers look for them (a length
    // that took the levels in made them read the overrides as the first level).
    const uint32_t At = WriteTableBlock(-1, Lst);
    // A definition takes 28 bytes: two values of four, nine of two and two single bytes. Three
    // lists give 2 + 84 = 86.
    SetPair(fpwPlfLst, At, uint32_t(2 + 28 * Lists.size()));
    std::string Lfo;
    Put32(Lfo, uint32_t(Lists.size()));
    for (size_t I = 0; I < Lists.size(); ++I) {
        Put32(Lfo, uint32_t(I + 1) + 0xFFFF);
        Lfo.append(12, '\0');
    }
    // The entries are followed by one value for each, in the same order. No level is overridden,
    // so there is nothing more after it.
    for (size_t I = 0; I < Lists.size(); ++I) Put32(Lfo, 0xFFFFFFFFu);
    WriteTableBlock(fpwPlfLfo, Lfo);
    std::string Names;
    // 0xFFFF announces two-byte characters. The lists then get empty names, each just a length of
    // 0.
    Put16(Names, 0xFFFF);
    Put16(Names, uint32_t(Lists.size()));
    Put16(Names, 0);
    for (size_t I = 0; I < Lists.size(); ++I) Put16(Names, 0);
    WriteTableBlock(fpwSttbListNames, Names);
}

// ---------------------------------------------------------------------------
// Sections

void TWordWriteContext::WriteSectionTable() {
    // Two arrays grow together: the section ends in Plc, which starts with 0, and the 12-byte
    // entries in Seds that point to the sprms in the text stream. They are joined at the end
    // because the positions have to stand before the entries.
    std::string Plc, Seds;
    Put32(Plc, 0);
    int32_t Previous = -1;
    for (size_t I = 0; I < SectionEnds.size(); ++I) {
        TSection* S = SectionEnds[I].second;
        // An end without a section takes the settings of the document's first one.
        if (!S) S = Doc.Sections.empty() ? nullptr : Doc.Sections.front().get();
        if (!S) break;
        // Word keeps a break's kind with the section after it.
        TSection* KindOf = S;
        // The model has the break's kind on the section before the break, so it is read from
        // there. The section at the document's start has none before it and uses its own.
        if (S->FirstPar > 0)
            if (TSection* Before = Doc.SectionOfPar(S->FirstPar - 1)) KindOf = Before;
        (void)Previous;
        int32_t Bkc;
        switch (KindOf->SectFormat.BreakKind) {
            case sbContinuous: Bkc = 0; break;
            case sbNewPage: Bkc = 2; break;
            case sbEvenPage: Bkc = 3; break;
            case sbOddPage: Bkc = 4; break;
            default: Bkc = 4; break;
        }
        const TPageParams& P = S->PageParams;
        const TSectionFormat& F = S->SectFormat;
        std::string G;
        if (P.Orientation == 1) Sprm8(G, 0x301D, 2);
        Sprm16(G, 0xB01F, uint32_t(P.PageWidth));
        Sprm16(G, 0xB020, uint32_t(P.PageHeight));
        Sprm16(G, 0xB021, uint32_t(P.LeftMargin));
        Sprm16(G, 0xB022, uint32_t(P.RightMargin));
        Sprm16(G, 0x9023, uint32_t(P.TopMargin));
        Sprm16(G, 0x9024, uint32_t(P.BottomMargin));
        // Values equal to a reader's default are left out: 720 twips, half an inch, for these
        // distances, and below one column and break kind 2.
        if (P.HeaderDistance != 720) Sprm16(G, 0xB017, uint32_t(P.HeaderDistance));
        if (P.FooterDistance != 720) Sprm16(G, 0xB018, uint32_t(P.FooterDistance));
        if (P.TitlePage) Sprm8(G, 0x300A, 1);
        if (P.NoEndnotesHere) Sprm8(G, 0x3012, 0);
        // Stored as the number of columns after the first, so three columns give 2.
        if (F.ColumnCount != 1) Sprm16(G, 0x500B, uint32_t(F.ColumnCount - 1));
        if (Bkc != 2) Sprm8(G, 0x3009, uint32_t(Bkc));
        if (F.ColumnCount > 1) {
            if (F.EqualColumns != 1) Sprm8(G, 0x3005, F.EqualColumns);
            if (F.ColumnSpacing != 720) Sprm16(G, 0x900C, uint32_t(F.ColumnSpacing));
            // Both sprms carry the column's number before the value, and the limit keeps the index
            // inside F.Columns.
            for (int32_t C = 0; C < std::min(F.ColumnCount, MaxColumns); ++C) {
                Put16(G, 0xF203);
                Put8(G, uint32_t(C));
                Put16(G, uint32_t(F.Columns[size_t(C)].Width));
                Put16(G, 0xF204);
                Put8(G, uint32_t(C));
                Put16(G, uint32_t(F.Columns[size_t(C)].SpaceAfter));
            }
            if (F.LineBetween != 0) Sprm8(G, 0x3019, uint32_t(F.LineBetween));
        }
        Sprm8(G, 0x300E, uint32_t(MapPageNumberStyle(S->PageNumberStyle)));
        // -1 means that numbering goes on from the section before. Otherwise the restart flag has
        // to go with the start number, or a reader would not use it.
        if (S->PageNumberStart != -1) {
            Sprm8(G, 0x3011, 1);
            Sprm16(G, 0x501C, uint32_t(S->PageNumberStart));
        }
        Sprm8(G, 0x303B, uint32_t(S->FootnoteSettings.Placement));
        Sprm16(G, 0x5040, uint32_t(S->FootnoteSettings.NumberStyle));
        Sprm16(G, 0x503F, uint32_t(S->FootnoteSettings.StartNumber));
        Sprm8(G, 0x303C, uint32_t(S->FootnoteSettings.RestartMode));
        Sprm16(G, 0x5042, uint32_t(S->EndnoteSettings.NumberStyle));
        Sprm16(G, 0x5041, uint32_t(S->EndnoteSettings.StartNumber));
        Sprm8(G, 0x303E, uint32_t(S->EndnoteSettings.RestartMode));
        if (P.LineNumberCountBy > 0) {
            Sprm16(G, 0x5015, uint32_t(P.LineNumberCountBy));
            Sprm8(G, 0x3013, P.LineNumberRestart);
            Sprm16(G, 0x9016, uint32_t(P.LineNumberDistance));
            // The file holds one less than the first number shown, so a start of 1 is written as
            // 0.
            Sprm16(G, 0x501B, uint32_t(P.LineNumberStart - 1));
        }
        // The sprms go into the text stream itself behind a two-byte length. Text written after
        // this would have these bytes in its middle, so the stories have to be finished.
        const uint32_t At = uint32_t(Word.size());
        Put16(Word, uint32_t(G.size()));
        Word += G;
        Put32(Plc, uint32_t(SectionEnds[I].first));
        Put16(Seds, 0);
        Put32(Seds, At);
        Put16(Seds, 0);
        Put32(Seds, 0);
    }
    WriteTableBlock(fpwPlcfSed, Plc + Seds);
}

// ---------------------------------------------------------------------------
// Fields and bookmarks

namespace {

// Such bookmarks are left out of the file. Both ends ask this in WriteFieldMark, so that starts,
// names and ends stay paired.
bool IsInternalBookmark(const TField& F) { return (F.NoteFlags & 2) != 0; }

// The plex of a story: main text 0, headers 1, footnotes 2, endnotes 3.
int PlexOfStory(int32_t Story) { return Story == 0 ? 0 : Story == 3 ? 1 : Story == 1 ? 2 : 3; }

} // namespace

// Writes one end of a field. A start puts the field on OpenFields, internal bookmarks aside, and
// an end takes it off; an end without a start is ignored. The story writers close leftover fields
// by ending the last entry until the list is empty. A text field becomes character 19, its code,
// 20, the result and 21.
void TWordWriteContext::WriteFieldMark(TField* F, bool Start) {
    if (!F) return;
    if (Start) {
        switch (F->Kind) {
            case fkField: {
                // An index entry shows no result, so it has no separator and no plex records, and
                // its marks are hidden.
                const bool Xe = F->FieldType == ftXE;
                const int Plex = PlexOfStory(Story);
                EndRun();
                if (!Xe) {
                    // The position is taken before the character is added, so the record points at
                    // the character itself.
                    Put32(FieldCps[Plex], uint32_t(StoryCp()));
                    // The low five bits repeat the mark's character: 0x13 is 19, 0x94 & 0x1F is 20
                    // and 0x95 & 0x1F is 21.
                    Put8(FieldFlds[Plex], 0x13);
                    Put8(FieldFlds[Plex], F->FieldType);
                }
                // The start character, the code and the separator each form runs of their own.
                AppendUnit(19);
                {
                    std::string G = EncodeRunFormat();
                    Sprm8(G, 0x0855, 1);
                    if (Xe) Sprm8(G, 0x0802, 1);
                    Chpx.Add(RunStart, uint32_t(Word.size()), G);
                    RunStart = uint32_t(Word.size());
                }
                AppendWide(u" " + F->CodeText + u" ");
                if (!Xe) {
                    EndRun();
                    Put32(FieldCps[Plex], uint32_t(StoryCp()));
                    Put8(FieldFlds[Plex], 0x94);
                    Put8(FieldFlds[Plex], 0xFF);
                    WriteSpecialRun(20, false);
                }
                break;
            }
            case fkBookmark:
                if (IsInternalBookmark(*F)) return;
                BookmarkStarts.push_back(CpAt(uint32_t(Word.size())));
                Bookmarks.push_back({F, F->CodeText, -1});
                break;
            case fkNoteRef: {
                TField* Body = F->LinkedField;
                // A reference without a linked body counts as a footnote.
                const int K = Body && Body->IsEndnote ? 1 : 0;
                NoteRefCps[K].push_back(CpAt(uint32_t(Word.size())));
                // Numbered automatically or by a mark of its own: the note's flag, not
                // whether a number has been laid out for it yet.
                Notes[K].push_back({Body, (F->NoteFlags & nfAutoNumbered) != 0});
                // The text before the reference has to be closed while InNoteRef is still off; the
                // run that follows then gets the reference style.
                EndRun();
                InNoteRef = true;
                NoteRefEndnote = K == 1;
                break;
            }
            case fkNoteNumber:
                EndRun();
                InNoteRef = true;
                // The number inside a note's text takes its kind from the story being written,
                // where 2 is the endnotes.
                NoteRefEndnote = Story == 2;
                break;
            case fkDropCap: break;
            case fkAnchored: WriteShapeAnchor(F); break;
            default: break;
        }
        OpenFields.push_back(F);
        return;
    }
    auto It = std::find(OpenFields.rbegin(), OpenFields.rend(), F);
    if (It == OpenFields.rend()) return;
    // next(It).base() is the forward iterator to the element It points at, which erase needs;
    // It.base() alone would name the one after it.
    OpenFields.erase(std::next(It).base());
    switch (F->Kind) {
        case fkField: {
            const bool Xe = F->FieldType == ftXE;
            EndRun();
            if (!Xe) {
                const int Plex = PlexOfStory(Story);
                Put32(FieldCps[Plex], uint32_t(StoryCp()));
                Put8(FieldFlds[Plex], 0x95);
                Put8(FieldFlds[Plex], 0x80);
            }
            WriteSpecialRun(21, Xe);
            break;
        }
        case fkBookmark:
            if (IsInternalBookmark(*F)) return;
            // The entry gets the place its end is about to take in BookmarkEnds. Ends are stored
            // in the order they are met, so an inner bookmark that closes first has 0 and the
            // outer one 1.
            for (auto& B : Bookmarks)
                if (B.Field == F && B.EndIndex < 0) {
                    B.EndIndex = int32_t(BookmarkEnds.size());
                    break;
                }
            BookmarkEnds.push_back(CpAt(uint32_t(Word.size())));
            break;
        case fkNoteRef:
        case fkNoteNumber:
            EndRun();
            InNoteRef = false;
            break;
        case fkDropCap:
            // The letters of a drop cap make a framed paragraph of their own.
            if (DropCapOpen == F && F->DropCapData && F->DropCapData->Size >= 8) {
                EndRun();
                AppendUnit(13);
                const TMemory& D = *F->DropCapData;
                // The eight bytes tested for above are the kind, the line count, a signed distance
                // with its low byte first, and a four-byte height.
                const uint8_t Kind = D.Data[0], Lines = D.Data[1];
                const int16_t Distance = int16_t(uint16_t(D.Data[2] | (D.Data[3] << 8)));
                const int32_t Height = D.IntAt(4);
                TPar* P = Doc.Par(CurParIndex);
                TParFormat Frame = DefaultParFormat;
                if (Height > 0) {
                    // A negative spacing with rule 0 is an exact line height, so the large letters
                    // don't stretch the line.
                    SetParFormatField(Frame, paLineSpacing, -Height);
                    SetParFormatField(Frame, paLineRule, 0);
                }
                if (P) {
                    CopyParFormatField(Frame, paLeftIndent, P->ParFormat);
                    // The frame takes the paragraph's page break, and DropCapFrameDone makes
                    // WriteParagraphEnd clear it on the text that follows; otherwise the page
                    // would break twice.
                    CopyParFormatField(Frame, paPageBreakBefore, P->ParFormat);
                }
                SetParFormatField(Frame, paKeepWithNext, 1);
                std::string G = PrepareParGrpprl(Frame, nullptr, false);
                Sprm8(G, 0x261B, Kind == 2 ? 0xA0 : 0x20);
                // The line count sits above three bits for the kind: kind 1 over 3 lines gives 1 |
                // 24 = 25.
                Sprm16(G, 0x442C, uint32_t(Kind) | (uint32_t(Lines) << 3));
                if (Distance > 0) Sprm16(G, 0x842F, uint32_t(Distance));
                Papx.Add(PapxEnd, uint32_t(Word.size()), G);
                PapxEnd = uint32_t(Word.size());
                DropCapFrameDone = true;
                DropCapOpen = nullptr;
            }
            break;
        default: break;
    }
}

void TWordWriteContext::WriteFieldPlcs() {
    const int Pairs[4] = {fpwPlcfFldMom, fpwPlcfFldHdr, fpwPlcfFldFtn, fpwPlcfFldEdn};
    // The plexes run main text, headers, footnotes, endnotes, but Ccp has the footnotes before the
    // headers, hence the order 0, 2, 1, 3. A story's length closes its list of positions, so the
    // stories have to be written first.
    const int64_t Lengths[4] = {Ccp[0], Ccp[2], Ccp[1], Ccp[3]};
    for (int K = 0; K < 4; ++K) {
        if (FieldCps[K].empty()) continue;
        std::string Plc = FieldCps[K];
        Put32(Plc, uint32_t(Lengths[K]));
        Plc += FieldFlds[K];
        WriteTableBlock(Pairs[K], Plc);
    }
}

void TWordWriteContext::WriteBookmarkTables() {
    if (Bookmarks.empty()) return;
    std::string Sttb;
    Put16(Sttb, 0xFFFF);
    Put16(Sttb, uint32_t(Bookmarks.size()));
    Put16(Sttb, 0);
    for (const auto& B : Bookmarks) AppendSttbString(Sttb, B.Name, 255);
    WriteTableBlock(fpwSttbfBkmk, Sttb);
    const uint32_t Closing = uint32_t(Ccp[0] + Ccp[1] + Ccp[2] + Ccp[3]);
    std::string Bkf;
    for (int64_t Cp : BookmarkStarts) Put32(Bkf, uint32_t(Cp));
    Put32(Bkf, Closing);
    for (const auto& B : Bookmarks) {
        Put16(Bkf, uint32_t(std::max(0, B.EndIndex)));
        Put16(Bkf, 0);
    }
    WriteTableBlock(fpwPlcfBkf, Bkf);
    std::string Bkl;
    for (int64_t Cp : BookmarkEnds) Put32(Bkl, uint32_t(Cp));
    Put32(Bkl, Closing);
    WriteTableBlock(fpwPlcfBkl, Bkl);
}

// ---------------------------------------------------------------------------
// Marker bookmarks

void TWordWriteContext::AddVirtualBookmark(const WideString& Name, int64_t StartCp, int64_t EndCp) {
    // The end's index is read before the end is pushed, which makes it the place the end is about
    // to take. With a null field the entry can't be matched by a bookmark end in WriteFieldMark.
    BookmarkStarts.push_back(StartCp);
    Bookmarks.push_back({nullptr, Name, int32_t(BookmarkEnds.size())});
    BookmarkEnds.push_back(EndCp);
}

// Searches the document's own bookmark fields. Virtual bookmarks added during the write are not
// found here.
bool TWordWriteContext::HasBookmarkNamed(const WideString& Name) const {
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkBookmark && F->CodeText == Name) return true;
    return false;
}

void TWordWriteContext::AddMarkerBookmarks() {
    // The markers are written as empty bookmarks where they belong, without
    // changing the document: nothing is left to undo if a pass fails.
    const TDocFileState& S = Doc.FileState;
    const bool Copy = (R.Flags & dsfCopy) != 0;
    MarkerNames.clear();
    // While a header or footer is being edited, SavedCaret is used in place of the caret.
    TDocPos Caret = Doc.EditedHeaderFooter ? Doc.SavedCaret : Doc.Caret;
    // A caret at paragraph 0, offset 0 gets no marker. Paragraph 12, offset 5 gives the name
    // _CursorPos_12_5.
    if ((S.MakingSafeCopy || S.VizoBank || ((Options.LoadSave.Flags & 0x08) && !Copy)) && (Caret.Par != 0 || Caret.Offset != 0)) {
        char Name[64];
        std::snprintf(Name, sizeof Name, "%s%d_%d", "_CursorPos_", Caret.Par, Caret.Offset);
        const WideString Wide = AnsiToWide(Name);
        // If the document already has a bookmark of exactly this name, no second one is added.
        if (!HasBookmarkNamed(Wide)) MarkerNames.push_back(Wide);
    }
    const bool TargetOpen = S.WritingTarget > 0 && S.WritingTargetEnd != 0;
    // No option plays a part here, unlike for the caret. A plain save writes an open target, a
    // copy just when one of the three states is set. Kind 2, target 500 and relative value 1 give
    // _WritingTarget_2_500_1.
    if (TargetOpen && (!Copy || S.MakingSafeCopy || S.MakingBackup || S.VizoBank)) {
        char Name[96];
        std::snprintf(Name, sizeof Name, "%s%d_%d_%d", "_WritingTarget_", S.WritingTargetKind, S.WritingTarget, S.WritingTargetRelTo);
        const WideString Wide = AnsiToWide(Name);
        if (!HasBookmarkNamed(Wide)) MarkerNames.push_back(Wide);
    }
    CollapsedCounter = 1;
}

void TWordWriteContext::WriteEndMarkers() {
    WritePictureBullets();
    // Read after WritePictureBullets, so the markers stand at the end of the text with whatever
    // that call adds.
    const int64_t Cp = CpAt(uint32_t(Word.size()));
    for (const WideString& Name : MarkerNames) AddVirtualBookmark(Name, Cp, Cp);
    // Emptied, so a second call adds no markers.
    MarkerNames.clear();
}

void TWordWriteContext::AddCollapsedMarker(TPar& P) {
    if (GetParFormatField(P.ParFormat, paCollapsed) <= 0) return;
    const int32_t Level = GetParFormatField(P.ParFormat, paOutlineLevel);
    // Outline levels below 9 are headings. A paragraph without such a level, or one in a table,
    // gets no marker even if it is collapsed.
    if (Level == UnsetInt32 || Level >= 9 || Doc.IsTablePar(P.Index)) return;
    WideString Name;
    // Counts past names the document already uses: if _collapsedh_1 exists, the first marker
    // becomes _collapsedh_2. The counter runs on from paragraph to paragraph, so the markers don't
    // repeat each other.
    do {
        Name = AnsiToWide("_collapsedh_" + std::to_string(CollapsedCounter++));
    } while (HasBookmarkNamed(Name));
    const int64_t Cp = CpAt(uint32_t(Word.size()));
    AddVirtualBookmark(Name, Cp, Cp);
}

void TWordWriteContext::RemoveMarkerBookmarks() { MarkerNames.clear(); }

// ---------------------------------------------------------------------------
// Notes and header stories

namespace {

// Empty means no story at all, or a single paragraph with nothing but its mark. Several paragraphs
// count as content even if they are blank.
bool StoryIsEmpty(TDoc& Doc, const TField* Story) {
    if (!Story) return true;
    if (Story->Range.Start.Par != Story->Range.End.Par) return false;
    const TPar* P = Doc.Par(Story->Range.Start.Par);
    return !P || P->Length() <= 1;
}

} // namespace

// Writes the texts of one kind of note one after another and records where each begins. Story and
// BaseCp are set for this time, so fields go to the right plex and positions count from the
// story's start. False means there were no notes and nothing was written.
bool TWordWriteContext::WriteNoteStories(bool Endnotes) {
    const int K = Endnotes ? 1 : 0;
    if (Notes[K].empty()) return false;
    Story = Endnotes ? 2 : 1;
    const int64_t Start = CpAt(uint32_t(Word.size()));
    BaseCp = Start;
    int64_t Running = 0;
    int32_t LastPar = -1;
    // Note texts may hold further note references; only those found so far are written.
    const std::vector<TWrittenNote> List = Notes[K];
    // Runs over the copy, since a reference pushed onto Notes[K] during the loop could move that
    // vector's storage.
    for (const TWrittenNote& N : List) {
        // Texts of 10 and 7 characters are recorded at 0 and 10, and 17 closes the last. A note
        // without a body begins where the next one does.
        NoteTextCps[K].push_back(Running);
        if (N.Body) {
            const TDocRange& Rg = N.Body->Range;
            Running += WriteStoryRange(Rg.Start.Par, Rg.Start.Offset, Rg.End.Par, Rg.End.Offset);
            LastPar = Rg.End.Par;
        }
    }
    while (!OpenFields.empty()) WriteFieldMark(OpenFields.back(), false);
    NoteTextCps[K].push_back(Running);
    // If no text was written, the closing mark takes its format from the last paragraph of this
    // kind of story. The max below keeps a negative answer from being used as an index.
    if (LastPar < 0) LastPar = Doc.LastParOfStory(Endnotes ? stEndnotes : stFootnotes);
    WriteExtraParagraphMark(std::max(0, LastPar));
    NoteTextCps[K].push_back(Running + 3);
    // The closing mark belongs to the story: 17 characters of text give a length of 18, and BaseCp
    // moves behind it.
    Ccp[Endnotes ? 3 : 1] = Running + 1;
    BaseCp = Start + Running + 1;
    Story = 0;
    return true;
}

bool TWordWriteContext::WriteHeaderStories() {
    if (Doc.FileState.TableSelectionCopy && Doc.EditedHeaderFooter) return false;
    std::vector<TSection*> Sections = Doc.SectionsOfRange(R.Range);
    const uint8_t Lines = Doc.FileState.NoteSeparators;
    // A cleared bit calls for empty separators to be written, so there is work to do even without
    // header text unless both bits are set.
    bool Any = (Lines & 3) != 3;
    for (TSection* S : Sections)
        for (TField* Hf : S->HeaderFooters)
            if (Hf && !StoryIsEmpty(Doc, Hf)) Any = true;
    if (!Any) return false;
    Story = 3;
    const int64_t Start = CpAt(uint32_t(Word.size()));
    BaseCp = Start;
    int64_t Running = 0;
    // Six separator stories stand before the headers, three for footnotes and three for endnotes.
    // With both bits clear each is two marks long: they begin at 0, 2, 4, 6, 8 and 10, and the
    // first header at 12.
    for (int K = 0; K < 6; ++K) {
        // Recorded even if the story isn't written, because a reader finds stories by counting.
        // Such a story begins where the next one does and has length 0.
        HeaderCps.push_back(Running);
        const bool Foot = K < 3;
        if ((Foot && !(Lines & 1)) || (!Foot && !(Lines & 2))) {
            // An empty separator story: a paragraph mark and its closing mark.
            const int32_t SavedStyle = GroupStyle;
            StartGroup(0);
            for (int M = 0; M < 2; ++M) {
                EndRun();
                AppendUnit(13);
                const uint32_t Fc = uint32_t(Word.size());
                std::string C;
                EncodeCharSprms(ClearCharFormat, C);
                Chpx.Add(RunStart, Fc, C);
                RunStart = Fc;
                std::string G;
                Put16(G, 0);
                Papx.Add(PapxEnd, Fc, G);
                PapxEnd = Fc;
            }
            // StartGroup rebuilds the base formats along with GroupStyle, so later runs are
            // compared with the right style again.
            StartGroup(SavedStyle);
            Running += 2;
        }
    }
    int32_t LastHeaderPar = -1;
    for (TSection* S : Sections)
        for (int Slot = 0; Slot < 6; ++Slot) {
            // Six slots for each section under the same rule: a missing or blank header still
            // takes its place, with length 0.
            HeaderCps.push_back(Running);
            TField* Hf = S->HeaderFooters[size_t(Slot)];
            if (!Hf || StoryIsEmpty(Doc, Hf)) continue;
            const TDocRange& Rg = Hf->Range;
            // EncodeParSprms and the row definitions depend on RangeHasTables, and the saved range
            // may have no table where a header has one. The old value is put back after each
            // header.
            const bool SavedTables = RangeHasTables;
            for (int32_t I = Rg.Start.Par; I <= Rg.End.Par; ++I)
                if (Doc.IsTablePar(I)) RangeHasTables = true;
            int64_t Written = WriteStoryRange(Rg.Start.Par, 0, Rg.End.Par, -1);
            while (!OpenFields.empty()) WriteFieldMark(OpenFields.back(), false);
            RangeHasTables = SavedTables;
            WriteExtraParagraphMark(Rg.End.Par);
            // Measured anew from the text, because closing marks of fields and the extra paragraph
            // mark came after WriteStoryRange had counted.
            Written = CpAt(uint32_t(Word.size())) - Start - Running;
            Running += Written;
            LastHeaderPar = Rg.End.Par;
        }
    HeaderCps.push_back(Running);
    if (LastHeaderPar < 0) LastHeaderPar = std::max(0, Doc.LastParOfStory(stHeadersFooters));
    WriteExtraParagraphMark(LastHeaderPar);
    // The last mark has a position before and after it, and it counts towards the length in
    // Ccp[2].
    HeaderCps.push_back(Running + 1);
    Ccp[2] = Running + 1;
    BaseCp = Start + Running + 1;
    Story = 0;
    return true;
}

// WriteHeaderStories has already put the closing positions into HeaderCps, so the list goes out as
// it is. It is empty when no header stories were written.
void TWordWriteContext::WriteHeaderPlex() {
    if (HeaderCps.empty()) return;
    std::string Plc;
    for (int64_t Cp : HeaderCps) Put32(Plc, uint32_t(Cp));
    WriteTableBlock(fpwPlcfHdd, Plc);
}

void TWordWriteContext::WriteNotePlcs() {
    const int RefPairs[2] = {fpwPlcffndRef, fpwPlcfendRef};
    const int TxtPairs[2] = {fpwPlcffndTxt, fpwPlcfendTxt};
    // The reference table has the positions and then one word for each note that says whether it
    // is numbered automatically; the text table has positions alone. WriteFieldMark fills
    // NoteRefCps and Notes together, which keeps them in step. The text positions come from
    // WriteNoteStories, which has to run first.
    for (int K = 0; K < 2; ++K) {
        if (Notes[K].empty()) continue;
        std::string Ref;
        for (int64_t Cp : NoteRefCps[K]) Put32(Ref, uint32_t(Cp));
        Put32(Ref, uint32_t(Ccp[0] + Ccp[1] + Ccp[2] + 1));
        for (const auto& N : Notes[K]) Put16(Ref, N.Auto ? 1 : 0);
        WriteTableBlock(RefPairs[K], Ref);
        std::string Txt;
        for (int64_t Cp : NoteTextCps[K]) Put32(Txt, uint32_t(Cp));
        WriteTableBlock(TxtPairs[K], Txt);
    }
}

} // namespace wwt
} // namespace qv
