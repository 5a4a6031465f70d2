#include "files/ReaderRoutines.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "foundation/Constants.h"
#include "platform/Locale.h"

#include <algorithm>
#include <array>

namespace qv {

namespace {

struct TSwitchWordGroup {
    std::array<const char16_t*, 4> Words;
};
const TSwitchWordGroup SwitchWordGroups[] = {
    {{u"ALPHABETIC", u"ALPHABETIQUE", u"ALPHABETISCH", u"ALFAB\u00C9TICO"}},
    {{u"ARABIC", u"ARABE", u"ARABISCH", u"AR\u00C1BIGO"}},
    {{u"CAPS", u"INITIALESMAJ", u"INITIAL", u"MAY\u00DASCULAS"}},
    {{u"CARDTEXT", u"TEXTECARD", u"GRUNDTEXT", u"CARDTEXTO"}},
    {{u"CHARFORMAT", u"FORMATCAR", u"ZEICHENFORMAT", u"FORMATOCAR\u00C1C"}},
    {{u"DOLLARTEXT", u"TEXTEMONNAIE", u"W\u00C4HRUNGSTEXT", u"TEXTOMONEDA"}},
    {{u"FIRSTCAP", u"PREMIEREMAJ", u"SATZANFANGGROSS", u"PRIMERAMAY\u00DAS"}},
    {{u"HEXLOWER", u"HEXMINUSCULE", u"HEXKLEINBUCHSTABEN", u"HEXMIN\u00DAS"}},
    {{u"MERGEFORMAT", u"FUSIONFORMAT", u"FORMATVERBINDEN", u"COMFORMATO"}},
    {{u"ORDINAL", u"ORDINAL", u"ORDNUNGSZAHL", u"ORDINAL"}},
    {{u"ORDTEXT", u"TEXTEORD", u"ORDTEXT", u"ORDTEXTO"}},
    {{u"ROMANUPPER", u"ROMAINMAJUSCULE", u"R\u00D6MISCHGROSSBUCHSTABEN", u"ROMANOMAY\u00DAS"}},
};

char16_t ReaderUpper(char16_t C) {
    if (C >= u'a' && C <= u'z') return char16_t(C - 32);
    // Latin-1 lower-case letters (not the division sign, not y with diaeresis).
    if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return char16_t(C - 32);
    return C;
}

bool ReaderIsLetter(char16_t C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= 0xC0 && C <= 0xFF && C != 0xD7 && C != 0xF7);
}

WideString ReaderUpperText(const WideString& Text) {
    WideString Out = Text;
    for (auto& C : Out) C = ReaderUpper(C);
    return Out;
}

} // namespace

void NormalizeFieldSwitchWord(WideString& Code, size_t Start, size_t Length) {
    if (Start > Code.size() || Length > Code.size() - Start) return;
    const WideString Word = ReaderUpperText(Code.substr(Start, Length));
    for (const auto& Group : SwitchWordGroups)
        for (size_t I = 1; I < 4; ++I)
            if (Word == Group.Words[I]) {
                Code.replace(Start, Length, Group.Words[0]);
                return;
            }
}

TField* CreateFieldFromCode(TDocReader& Reader, WideString Code, uint8_t Type, bool SkipIndexAndToc) {
    // Trim, and drop control characters other than tab.
    WideString Clean;
    for (char16_t C : Code)
        if (C >= 32 || C == u'\t') Clean.push_back(C);
    size_t First = Clean.find_first_not_of(u" \t");
    if (First == WideString::npos) return nullptr;
    size_t Last = Clean.find_last_not_of(u" \t");
    Code = Clean.substr(First, Last - First + 1);

    if (Type == 255) {
        size_t End = Code.find(u' ');
        if (End == WideString::npos) End = Code.size();
        const WideString Keyword = ReaderUpperText(Code.substr(0, End));
        const AnsiString Ansi = WideToAnsi(Keyword);
        Type = FieldTypeOfKeyword(Ansi);
        if (Type == 0) {
            if (Keyword == u"EX" || Keyword == u"E") Type = ftXE;
            else return nullptr;
        }
    }
    if ((SkipIndexAndToc || Reader.SkipIndexAndToc) && (Type == ftXE || Type == ftTOC)) return nullptr;

    const AnsiString Name = FieldTypeKeyword(Type);
    if (!Name.empty()) {
        size_t Letters = 0;
        while (Letters < Code.size() && ReaderIsLetter(Code[Letters])) ++Letters;
        // "=" has no letters; its code is left as it is.
        if (Letters > 0 || Name != "=") Code.replace(0, Letters, AnsiToWide(Name));
    }

    // Format switch words outside quotes, scanned from the end.
    std::vector<bool> Quoted(Code.size(), false);
    bool InQuotes = false;
    for (size_t I = 0; I < Code.size(); ++I) {
        if (Code[I] == u'"') InQuotes = !InQuotes;
        Quoted[I] = InQuotes;
    }
    size_t I = Code.size();
    while (I > 0) {
        if (!ReaderIsLetter(Code[I - 1]) || Quoted[I - 1]) {
            --I;
            continue;
        }
        const size_t WordEnd = I;
        while (I > 0 && ReaderIsLetter(Code[I - 1])) --I;
        if (I > 0 && !Quoted[I]) NormalizeFieldSwitchWord(Code, I, WordEnd - I);
    }

    TDoc& Doc = Reader.Doc;
    TField* Field = Doc.AddField(fkField, Type);
    Field->CodeText = Code;
    Reader.OpenFields.push_back(Field);
    if (Type == 95) Reader.ShapeFieldsToRemove.push_back(Field);
    Field->ReaderStart = Reader.CurPar->Length();
    AppendContentItem(Reader.CurPar->Content, icFieldStart, Field->Ref());
    return Field;
}

bool FieldStartsCurPar(const TDocReader& Reader, const TField* Field) {
    const TMemory& C = Reader.CurPar->Content;
    for (int32_t I = 0; I + ContentItemSize <= C.Size && C.Data[I] == 0; I += ContentItemSize) {
        const uint8_t Code = C.Data[I + 1];
        if (!(IsCharFormatCode(Code) || IsFieldMarkCode(Code))) return false;
        if (Code == icFieldStart && ItemValueAt(C.Data + I) == Field->Ref()) return true;
    }
    return false;
}

void CloseOpenFields(TDocReader& Reader) {
    for (auto It = Reader.OpenFields.rbegin(); It != Reader.OpenFields.rend(); ++It)
        AppendContentItem(Reader.CurPar->Content, icFieldEnd, (*It)->Ref());
    Reader.OpenFields.clear();
    auto& Fields = Reader.Doc.Fields;
    Fields.erase(std::remove(Fields.begin(), Fields.end(), nullptr), Fields.end());
}

int32_t IndexOfStyleId(const TStyleList& Styles, int32_t Id) {
    for (int32_t I = Styles.Count() - 1; I >= 0; --I)
        if (Styles.Items[size_t(I)]->SourceNumber == Id) return I;
    return 0;
}

void ResolveNextStyles(TStyleList& Styles) {
    std::vector<int32_t> Next;
    for (const auto& S : Styles.Items) Next.push_back(IndexOfStyleId(Styles, S->NextStyle));
    for (int32_t I = 0; I < Styles.Count(); ++I) {
        Styles.Items[size_t(I)]->NextStyle = Next[size_t(I)];
        SetParFormatField(Styles.Items[size_t(I)]->ParFormat, paStyle, I);
    }
}

std::vector<int32_t> StyleBaseChain(const TStyleList& Styles, int32_t Index) {
    std::vector<int32_t> Chain;
    std::vector<bool> Seen(size_t(std::max(Styles.Count(), 0)), false);
    if (Index >= 0 && Index < Styles.Count()) Seen[size_t(Index)] = true;
    const TStyle* S = Styles.At(Index);
    while (S && S->BasedOn >= 0 && S->BasedOn < Styles.Count() && !Seen[size_t(S->BasedOn)]) {
        Seen[size_t(S->BasedOn)] = true;
        Chain.push_back(S->BasedOn);
        S = Styles.At(S->BasedOn);
    }
    return Chain;
}

void FixStyleInheritance(TStyleList& Styles, const TCharFormat& DefaultChar, const TParFormat& DefaultPar) {
    const int32_t Count = Styles.Count();
    for (int32_t I = 0; I < Count; ++I) {
        TStyle& S = *Styles.Items[size_t(I)];
        if (S.BasedOn == I) S.BasedOn = -1;
        if (S.BasedOn >= Count) S.BasedOn = -1;
    }
    // A parent that lies in the style's own base chain closes a cycle.
    for (int32_t I = 0; I < Count; ++I) {
        const std::vector<int32_t> Chain = StyleBaseChain(Styles, I);
        for (int32_t J = 0; J < Count; ++J) {
            TStyle& Child = *Styles.Items[size_t(J)];
            if (J == I || Child.BasedOn != I) continue;
            if (std::find(Chain.begin(), Chain.end(), J) != Chain.end()) Child.BasedOn = 0 == J ? -1 : 0;
        }
    }
    // Toggles, parents first.
    std::vector<bool> Done(size_t(Count), false);
    static const int CharToggleSlots[] = {2, 3, 4, 5, 9, 10, 11, 12, 13, 14};
    static const int ParToggleAttrs[] = {paKeepWithNext, paKeepTogether, paPageBreakBefore, paNoHyphenation,
                                         paContextualSpacing, paNoLineNumbers};
    std::function<void(int32_t)> Resolve = [&](int32_t I) {
        if (Done[size_t(I)]) return;
        Done[size_t(I)] = true;
        const std::vector<int32_t> Chain = StyleBaseChain(Styles, I);
        for (int32_t P : Chain) Resolve(P);
        TStyle& S = *Styles.Items[size_t(I)];
        for (int Slot : CharToggleSlots) {
            if (S.CharFormat[Slot] != CharToggleValue) continue;
            int32_t Inherited = DefaultChar[Slot];
            for (int32_t P : Chain) {
                const int32_t V = Styles.Items[size_t(P)]->CharFormat[Slot];
                if (V != UnsetInt32) {
                    Inherited = V;
                    break;
                }
            }
            if (Inherited == UnsetInt32) Inherited = 0;
            S.CharFormat[Slot] = (Inherited & 0x7F) ^ 1;
        }
        for (int Attr : ParToggleAttrs) {
            if (GetParFormatField(S.ParFormat, Attr) != ParToggleValue) continue;
            int32_t Inherited = GetParFormatField(DefaultPar, Attr);
            for (int32_t P : Chain) {
                const int32_t V = GetParFormatField(Styles.Items[size_t(P)]->ParFormat, Attr);
                if (V != UnsetInt32) {
                    Inherited = V;
                    break;
                }
            }
            if (Inherited == UnsetInt32) Inherited = 0;
            SetParFormatField(S.ParFormat, Attr, (Inherited & 0x7F) ^ 1);
        }
    };
    for (int32_t I = Count - 1; I >= 0; --I) Resolve(I);
}

bool AddListIdAlias(TDocReader& Reader, int32_t ListId, int32_t Alias) {
    for (const auto& L : Reader.Doc.Lists)
        if (L->ListId == ListId) {
            Reader.ListIdAliases[L.get()].push_back(Alias);
            return true;
        }
    return false;
}

int32_t NormalizeLanguageId(int32_t Id) {
    if (Id == 0) return GetUserDefaultLangID();
    if (Id >= 1 && Id <= 255) return Id + 1024;
    return Id;
}

std::string NormalizePathSeparators(std::string Path) {
    std::replace(Path.begin(), Path.end(), '/', '\\');
    std::string Out;
    for (char C : Path) {
        if (C == '\\' && !Out.empty() && Out.back() == '\\') continue;
        Out.push_back(C);
    }
    return Out;
}

int32_t OrdinaryByteRunLength(const uint8_t* Bytes, int32_t Limit) {
    int32_t N = 0;
    // Ordinary text bytes: everything a paragraph run may hold as it is. The en
    // dash, em dash and no-break space of the Windows code pages are special
    // characters in a document, as the RTF reader makes them; kept as plain bytes
    // they would change when the document is saved and read again.
    while (N < Limit && Bytes[N] >= 32 && ForeignCharToSpecialCode[Bytes[N]] == 0) ++N;
    return N;
}

void InitCellRecord(TTableCell& Cell) {
    Cell = TTableCell{};
    Cell.RightEdge = UnsetInt32;
    Cell.Format.Paddings = {UnsetInt32, UnsetInt32, UnsetInt32, UnsetInt32};
    for (auto& B : Cell.Format.Borders) B.Color = int32_t(0xFF000000);
    Cell.Format.Background = int32_t(0xFF000000);
    Cell.Format.PatternColor = UnsetInt32;
}

} // namespace qv
