// The Word binary reader's document-wide tables: the FIB, the font table and
// the style sheet.
#include "document/Doc.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "formats/WinWordInternal.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"

#include <algorithm>
#include <functional>

namespace qv {
namespace wwr {

TFib ReadFib(const std::string& Word) {
    TFib Fib;
    Fib.Word97 = Get16(Word, 0) == WordIdent97;
    Fib.Lid = Get16(Word, 0x06);
    const uint16_t Flags = Get16(Word, 0x0A);
    Fib.Complex = (Flags & 0x0004) != 0;
    Fib.Encrypted = (Flags & 0x0100) != 0;
    Fib.WhichTable = (Flags & 0x0200) != 0;
    Fib.FcMin = Get32(Word, 0x18);
    uint64_t PairsAt = 0, PairCount = 0;
    if (Fib.Word97) {
        // Three variable-length arrays: 16-bit values, 32-bit values (the story
        // lengths among them), then the fc/lcb pairs.
        const uint64_t Csw = Get16(Word, 0x20);
        const uint64_t LongsAt = 0x22 + Csw * 2 + 2;
        const uint64_t Cslw = Get16(Word, LongsAt - 2);
        if (Cslw < 11) Damaged();
        const int LongIndex[WordStoryCount] = {3, 4, 5, 7, 8, 9, 10};
        for (int K = 0; K < WordStoryCount; ++K) Fib.Ccp[K] = int32_t(Get32(Word, LongsAt + 4 * LongIndex[K]));
        PairsAt = LongsAt + Cslw * 4 + 2;
        PairCount = Get16(Word, PairsAt - 2);
    } else {
        const uint64_t CcpAt[WordStoryCount] = {0x34, 0x38, 0x3C, 0x44, 0x48, 0x4C, 0x50};
        for (int K = 0; K < WordStoryCount; ++K) Fib.Ccp[K] = int32_t(Get32(Word, CcpAt[K]));
        PairsAt = 0x58;
        PairCount = 60;  // the pairs of the Word 6 FIB the reader takes
    }
    for (uint64_t I = 0; I < std::min<uint64_t>(PairCount, FibPairCount); ++I) {
        if (PairsAt + 8 * I + 8 > Word.size()) break;
        Fib.Fc[I] = Get32(Word, PairsAt + 8 * I);
        Fib.Lcb[I] = Get32(Word, PairsAt + 8 * I + 4);
    }
    for (int64_t& Ccp : Fib.Ccp) Ccp = std::max<int64_t>(Ccp, 0);
    return Fib;
}

std::string FibBlock(const TFib& Fib, int Pair, const std::string& Stream) {
    if (Pair < 0 || Pair >= FibPairCount) return {};
    const uint64_t Fc = Fib.Fc[size_t(Pair)], Lcb = Fib.Lcb[size_t(Pair)];
    if (Lcb == 0 || Fc + Lcb > Stream.size()) return {};
    return Stream.substr(Fc, Lcb);
}

int32_t TWordFile::FontOf(int32_t Ftc) const {
    if (Ftc >= 0 && size_t(Ftc) < FontMap.size()) return FontMap[size_t(Ftc)];
    return DefaultCharFormat[csFont];
}

namespace {

// UTF-16 text of a buffer as 8-bit text of the user's code page, cut at the first null.
std::string NarrowName(const std::string& S, uint64_t At, uint64_t Count) {
    WideString W;
    for (uint64_t I = 0; I < Count && At + 2 * I + 2 <= S.size(); ++I) {
        const char16_t C = char16_t(Get16(S, At + 2 * I));
        if (C == 0) break;
        W += C;
    }
    return WideToCodePage(W, DefaultCodePage);
}

std::string EightBitName(const std::string& S, uint64_t At, uint64_t Count) {
    std::string Out;
    for (uint64_t I = 0; I < Count && At + I < S.size(); ++I) {
        const char C = S[At + I];
        if (C == 0) break;
        Out += C;
    }
    return Out;
}

} // namespace

void ReadFontTable(TWordFile& F) {
    const std::string Table = FibBlock(F.Fib, fpSttbfFfn, *F.Table);
    if (Table.size() < 4) return;
    TFontManager& Fonts = FontManager();
    uint64_t Pos = F.Fib.Word97 ? 4 : 2;
    const uint64_t End = F.Fib.Word97 ? Table.size() : std::min<uint64_t>(Get16(Table, 0), Table.size());
    const uint64_t Count = F.Fib.Word97 ? Get16(Table, 0) : UINT64_MAX;
    for (uint64_t N = 0; N < Count && Pos < End; ++N) {
        const uint64_t Length = uint64_t(uint8_t(Table[Pos])) + 1;  // cbFfnM1 counts from the next byte
        if (Pos + Length > End || Length < 7) break;
        const int32_t Charset = uint8_t(Table[Pos + 4]);
        const uint64_t AltAt = uint8_t(Table[Pos + 5]);
        std::string Name, Alt;
        if (F.Fib.Word97) {
            if (Length < 41) {
                Pos += Length;
                F.FontMap.push_back(DefaultCharFormat[csFont]);
                continue;
            }
            const uint64_t Chars = (Length - 40) / 2;
            Name = NarrowName(Table, Pos + 40, Chars);
            if (AltAt != 0 && AltAt < Chars) Alt = NarrowName(Table, Pos + 40 + 2 * AltAt, Chars - AltAt);
        } else {
            const uint64_t Chars = Length - 6;
            Name = EightBitName(Table, Pos + 6, Chars);
            if (AltAt != 0 && AltAt < Chars) Alt = EightBitName(Table, Pos + 6 + AltAt, Chars - AltAt);
        }
        if (!Alt.empty() && Fonts.IndexOfFamily(Name) < 0 && Fonts.IndexOfFamily(Alt) >= 0) Name = Alt;
        F.FontMap.push_back(Name.empty() ? DefaultCharFormat[csFont] : Fonts.FindOrAddFont(Name, Charset, false));
        Pos += Length;
    }
}

// ---------------------------------------------------------------------------
// Style sheet

namespace {

struct TRawStyle {
    bool Used = false;
    int32_t Sgc = 0;
    int32_t Sti = 4094;
    int32_t Base = 4095;
    int32_t Next = 0;
    std::string Name;
    std::string Papx;  // istd and sprms
    std::string Chpx;
};

} // namespace

void ReadStyleSheet(TWordFile& F) {
    const std::string Stsh = FibBlock(F.Fib, fpStshf, *F.Table);
    TDoc& Doc = F.Reader->Doc;
    TStyleList& List = *Doc.Styles;
    if (Stsh.size() >= 6) {
        const uint64_t CbStshi = Get16(Stsh, 0);
        const uint64_t Cstd = Get16(Stsh, 2);
        const uint64_t CbBase = Get16(Stsh, 4);
        if (CbStshi >= 14 && Stsh.size() >= 16) {
            const int32_t Ftc = Get16(Stsh, 14);
            if (Ftc < int32_t(F.FontMap.size())) F.BaseChar[csFont] = F.FontMap[size_t(Ftc)];
        }
        std::vector<TRawStyle> Raw;
        uint64_t Pos = 2 + CbStshi;
        for (uint64_t I = 0; I < Cstd && Pos + 2 <= Stsh.size(); ++I) {
            const uint64_t Length = Get16(Stsh, Pos);
            Pos += 2;
            TRawStyle S;
            if (Length > 0 && Pos + Length <= Stsh.size() && Length >= std::max<uint64_t>(CbBase, 8)) {
                const std::string Std = Stsh.substr(Pos, Length);
                S.Used = true;
                S.Sti = Get16(Std, 0) & 0x0FFF;
                S.Sgc = Get16(Std, 2) & 0x000F;
                S.Base = Get16(Std, 2) >> 4;
                S.Next = Get16(Std, 4) >> 4;
                uint64_t At = CbBase;
                if (F.Fib.Word97) {
                    const uint64_t Chars = At + 2 <= Std.size() ? Get16(Std, At) : 0;
                    S.Name = NarrowName(Std, At + 2, Chars);
                    At += 2 + 2 * (Chars + 1);
                } else {
                    const uint64_t Chars = At < Std.size() ? uint8_t(Std[At]) : 0;
                    S.Name = EightBitName(Std, At + 1, Chars);
                    At += 1 + Chars + 1;
                }
                // The property lists, each at an even offset with its 16-bit length.
                auto Upx = [&](std::string& Out) {
                    At += At & 1;
                    if (At + 2 > Std.size()) return;
                    const uint64_t L = Get16(Std, At);
                    if (At + 2 + L > Std.size()) {
                        At = Std.size();
                        return;
                    }
                    Out = Std.substr(At + 2, L);
                    At += 2 + L;
                };
                if (S.Sgc == 1) {
                    Upx(S.Papx);
                    Upx(S.Chpx);
                } else if (S.Sgc == 2) {
                    Upx(S.Chpx);
                }
            }
            if (Length > 0 && Pos + Length > Stsh.size()) break;
            Pos += Length;
            Raw.push_back(std::move(S));
        }
        F.Styles.assign(Raw.size(), TWordStyle{});
        // The document's styles, one per paragraph style of the file.
        for (size_t I = 0; I < Raw.size(); ++I) {
            const TRawStyle& S = Raw[I];
            if (!S.Used || (S.Sgc != 1 && S.Sgc != 2)) continue;
            TWordStyle& W = F.Styles[I];
            W.Paragraph = S.Sgc == 1;
            W.Base = S.Base == 4095 || S.Base >= int32_t(Raw.size()) || !Raw[size_t(S.Base)].Used ||
                             Raw[size_t(S.Base)].Sgc != S.Sgc
                         ? -1
                         : S.Base;
            if (!W.Paragraph) continue;
            std::string Name = S.Name;
            const bool BuiltIn = S.Sti != 4094 && S.Sti < 91;
            if (BuiltIn) Name = BuiltInStyleNames[S.Sti];
            else {
                const size_t Comma = Name.find(',');
                if (Comma != std::string::npos && Comma > 0) Name.resize(Comma);
            }
            if (Name.empty()) Name = "Style " + std::to_string(I);
            TStyle* Style = List.Add(Name);
            Style->SourceNumber = int32_t(I);
            Style->BuiltInId = BuiltIn ? S.Sti : -1;
            Style->NextStyle = S.Next;
            W.Index = List.Count() - 1;
        }
        // Formats along the base chains, bases first; a chain that comes back
        // on itself ends there.
        std::vector<int> State(Raw.size(), 0);  // 0 to do, 1 in progress, 2 done
        std::function<void(size_t)> Resolve = [&](size_t I) {
            TWordStyle& W = F.Styles[I];
            if (State[I] != 0) return;
            State[I] = 1;
            if (W.Base >= 0 && State[size_t(W.Base)] == 1) W.Base = -1;
            if (W.Base >= 0) Resolve(size_t(W.Base));
            const TWordStyle* Base = W.Base >= 0 ? &F.Styles[size_t(W.Base)] : nullptr;
            const TRawStyle& S = Raw[I];
            TWordChp Own;
            ClearChp(Own);
            if (!S.Chpx.empty()) ParseChpx(F, reinterpret_cast<const uint8_t*>(S.Chpx.data()), uint32_t(S.Chpx.size()), Own);
            std::copy(Own.begin(), Own.begin() + CharFormatSlotCount, W.OwnChar.Slots.begin());
            W.EffectiveChar = Base ? Base->EffectiveChar : F.BaseChar;
            if (!W.Paragraph && !Base) CharFormatClear(W.EffectiveChar);
            MergeChp(W.EffectiveChar, Own);
            if (W.Paragraph) {
                TWordPap Pap;
                F.StyleBaseTabs = Base ? std::max(0, GetParFormatField(Base->EffectivePar, paTabs)) : 0;
                ParsePapx(F, reinterpret_cast<const uint8_t*>(S.Papx.data()), uint32_t(S.Papx.size()), Pap, true);
                F.StyleBaseTabs = 0;
                if (Base) {
                    W.EffectivePar = Base->EffectivePar;
                } else {
                    W.EffectivePar = DefaultParFormat;
                    SetParFormatField(W.EffectivePar, paWidowControl, 1);
                }
                ParFormatOverwriteSet(W.EffectivePar, Pap.Par);
                SetParFormatField(W.EffectivePar, paStyle, W.Index);
                // The document's style holds what differs from its base.
                TStyle& Style = *List.Items[size_t(W.Index)];
                Style.BasedOn = Base ? Base->Index : -1;
                TCharFormat OwnChar = W.EffectiveChar;
                CharFormatUnsetEqual(OwnChar, Base ? Base->EffectiveChar : DefaultCharFormat);
                OwnChar[csCharStyle] = UnsetInt32;
                Style.CharFormat = OwnChar;
                TParFormat OwnPar = W.EffectivePar;
                TParFormat BasePar = Base ? Base->EffectivePar : DefaultParFormat;
                ParFormatUnsetEqual(OwnPar, BasePar);
                UnsetParFormatField(OwnPar, paStyle);
                SetParFormatField(OwnPar, paStyle, W.Index);
                if (IsParFormatFieldUnset(OwnPar, paList)) SetParFormatField(OwnPar, paList, 0);
                Style.ParFormat = OwnPar;
            }
            State[I] = 2;
        };
        for (size_t I = 0; I < Raw.size(); ++I)
            if (Raw[I].Used && (Raw[I].Sgc == 1 || Raw[I].Sgc == 2)) Resolve(I);
    }
    if (List.Count() == 0) {
        // A file without paragraph styles still has the standard first style.
        TStyleList Standard(&Doc);
        FillStandardStyles(Standard);
        TStyle* Normal = List.Add(Standard.Count() > 0 ? Standard.Items[0]->Name : AnsiString("Normal"));
        if (Standard.Count() > 0) {
            Normal->CharFormat = Standard.Items[0]->CharFormat;
            Normal->ParFormat = Standard.Items[0]->ParFormat;
            Normal->BuiltInId = Standard.Items[0]->BuiltInId;
        }
        SetParFormatField(Normal->ParFormat, paStyle, 0);
    }
    // Base style indexes and next styles as list indexes.
    for (auto& S : List.Items) {
        int32_t Next = 0;
        for (int32_t I = 0; I < List.Count(); ++I)
            if (List.Items[size_t(I)]->SourceNumber == S->NextStyle) Next = I;
        S->NextStyle = Next;
    }
}

} // namespace wwr
} // namespace qv
