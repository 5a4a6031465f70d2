#include "formats/WinWordReader.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "platform/CodePages.h"
#include "platform/CompoundFile.h"
#include "platform/Exception.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr uint16_t WordIdent6 = 0xA5DC;
constexpr uint16_t WordIdent97 = 0xA5EC;
constexpr int32_t MaxFieldLevels = 17;

// Little-endian values of a stream; a read past the end is an error of the file.
uint16_t Get16(const std::string& S, uint64_t At) {
    if (At + 2 > S.size()) throw Exception("The Word document is damaged.");
    return uint16_t(uint8_t(S[At]) | (uint8_t(S[At + 1]) << 8));
}
uint32_t Get32(const std::string& S, uint64_t At) { return uint32_t(Get16(S, At)) | (uint32_t(Get16(S, At + 2)) << 16); }

// Story numbers in the order of the CP space.
enum : int { wsMain, wsFootnotes, wsHeaders, wsAnnotations, wsEndnotes, wsTextBoxes, wsHeaderTextBoxes, WordStoryCount };

struct TFib {
    bool Word97 = false;
    bool Complex = false;
    bool Encrypted = false;
    bool WhichTable = false;
    uint32_t FcMin = 0;
    int64_t Ccp[WordStoryCount] = {};
    uint32_t FcClx = 0;
    uint32_t LcbClx = 0;
};

TFib ReadFib(const std::string& Word) {
    TFib Fib;
    Fib.Word97 = Get16(Word, 0) == WordIdent97;
    const uint16_t Flags = Get16(Word, 0x0A);
    Fib.Complex = (Flags & 0x0004) != 0;
    Fib.Encrypted = (Flags & 0x0100) != 0;
    Fib.WhichTable = (Flags & 0x0200) != 0;
    Fib.FcMin = Get32(Word, 0x18);
    // The fc/lcb pair of the piece table is the 34th of the list in both forms.
    constexpr uint32_t ClxPair = 33;
    if (Fib.Word97) {
        // Three variable-length arrays: 16-bit values, 32-bit values (the story
        // lengths among them), then the fc/lcb pairs.
        const uint64_t Csw = Get16(Word, 0x20);
        const uint64_t LongsAt = 0x22 + Csw * 2 + 2;
        const uint64_t Cslw = Get16(Word, LongsAt - 2);
        if (Cslw < 11) throw Exception("The Word document is damaged.");
        const int LongIndex[WordStoryCount] = {3, 4, 5, 7, 8, 9, 10};
        for (int K = 0; K < WordStoryCount; ++K) Fib.Ccp[K] = int32_t(Get32(Word, LongsAt + 4 * LongIndex[K]));
        const uint64_t PairsAt = LongsAt + Cslw * 4 + 2;
        const uint64_t PairCount = Get16(Word, PairsAt - 2);
        if (PairCount > ClxPair) {
            Fib.FcClx = Get32(Word, PairsAt + 8 * ClxPair);
            Fib.LcbClx = Get32(Word, PairsAt + 8 * ClxPair + 4);
        }
    } else {
        const uint64_t CcpAt[WordStoryCount] = {0x34, 0x38, 0x3C, 0x44, 0x48, 0x4C, 0x50};
        for (int K = 0; K < WordStoryCount; ++K) Fib.Ccp[K] = int32_t(Get32(Word, CcpAt[K]));
        Fib.FcClx = Get32(Word, 0x58 + 8 * ClxPair);
        Fib.LcbClx = Get32(Word, 0x58 + 8 * ClxPair + 4);
    }
    for (int64_t& Ccp : Fib.Ccp) Ccp = std::max<int64_t>(Ccp, 0);
    return Fib;
}

struct TPiece {
    int64_t Cp = 0;
    int64_t CpEnd = 0;
    uint64_t Offset = 0;  // byte offset in the "WordDocument" stream
    bool EightBit = true;
};

// The piece table of a CLX: the property lists (clxt 1) are passed over; the piece
// table (clxt 2) follows. Pieces whose descriptor lies beyond the CLX, or whose
// CPs do not rise, end the table.
std::vector<TPiece> ReadPieceTable(const std::string& Clx, bool Word97) {
    std::vector<TPiece> Pieces;
    uint64_t Pos = 0;
    while (Pos < Clx.size() && uint8_t(Clx[Pos]) == 1) {
        if (Pos + 3 > Clx.size()) return Pieces;
        Pos += 3 + uint64_t(Get16(Clx, Pos + 1));
    }
    if (Pos + 5 > Clx.size() || uint8_t(Clx[Pos]) != 2) return Pieces;
    const uint64_t Lcb = Get32(Clx, Pos + 1);
    Pos += 5;
    if (Lcb < 4) return Pieces;
    const uint64_t Count = (Lcb - 4) / 12;
    const uint64_t PcdAt = Pos + 4 * (Count + 1);
    for (uint64_t I = 0; I < Count; ++I) {
        if (PcdAt + 8 * (I + 1) > Clx.size()) break;
        TPiece P;
        P.Cp = int32_t(Get32(Clx, Pos + 4 * I));
        P.CpEnd = int32_t(Get32(Clx, Pos + 4 * (I + 1)));
        if (P.Cp < 0 || P.CpEnd <= P.Cp || (!Pieces.empty() && P.Cp < Pieces.back().CpEnd)) break;
        const uint32_t Fc = Get32(Clx, PcdAt + 8 * I + 2);
        if (Fc & 0x40000000) {
            P.Offset = (Fc & ~0x40000000u) / 2;
            P.EightBit = true;
        } else {
            P.Offset = Fc;
            P.EightBit = !Word97;
        }
        Pieces.push_back(P);
    }
    return Pieces;
}

// Text codes of the UTF-16 characters that stand for a special character; 255 for
// every other character.
uint8_t UnicodeToSpecialCode(char16_t C) {
    switch (C) {
    case 9: return tcTab;
    case 0x0096:
    case 0x2013: return tcEnDash;
    case 0x0097:
    case 0x2014: return tcEmDash;
    case 0x00A0: return tcNoBreakSpace;
    case 0x00AD: return tcSoftHyphen;
    case 0x2002: return tcEnSpace;
    case 0x2003: return tcEmSpace;
    case 0x2005: return tcQuarterEmSpace;
    case 0x2011: return tcNoBreakHyphen;
    default: return 255;
    }
}

class TWordTextReader {
public:
    TWordTextReader(TDocReader& Reader, const std::string& Word) : R(Reader), Doc(Reader.Doc), Word(Word) {}

    void ReadStory(const std::vector<TPiece>& Pieces, int64_t Base, int64_t Length) {
        const int64_t End = Base + Length;
        for (const TPiece& P : Pieces) {
            const int64_t From = std::max(P.Cp, Base);
            const int64_t To = std::min(P.CpEnd, End);
            if (From >= To) continue;
            const uint64_t Unit = P.EightBit ? 1 : 2;
            const uint64_t Start = P.Offset + uint64_t(From - P.Cp) * Unit;
            if (Start >= Word.size()) continue;
            // A piece that runs past the stream gives the characters it holds.
            const uint64_t Bytes = std::min<uint64_t>(uint64_t(To - From) * Unit, Word.size() - Start) / Unit * Unit;
            if (P.EightBit) ReadEightBit(Start, Bytes);
            else ReadUtf16(Start, Bytes / 2);
        }
    }

private:
    TDocReader& R;
    TDoc& Doc;
    const std::string& Word;
    // Open fields, innermost last: true while the field's code is being passed over.
    std::vector<bool> FieldInCode;
    int32_t DroppedFieldLevels = 0;  // fields opened beyond the kept levels

    bool InFieldCode() const {
        return std::find(FieldInCode.begin(), FieldInCode.end(), true) != FieldInCode.end();
    }

    void AppendItem(uint8_t Code, int32_t Value, uint8_t TextCode) {
        AppendContentItem(R.CurPar->Content, Code, Value);
        R.CurPar->Text.AppendByte(TextCode);
    }
    void Special(uint8_t Code) { AppendItem(icSpecialChar, Code, Code); }

    void NewParagraph() {
        Special(tcParMark);
        auto Next = std::make_unique<TPar>(&Doc);
        Next->Index = Doc.ParCount();
        Next->ParFormat = R.DefaultParFormat;
        R.CurPar = Next.get();
        Doc.Pars.push_back(std::move(Next));
    }

    // Field marks: the code (from the start to the separator) is not text of the
    // document; the result is.
    bool FieldMark(uint32_t C) {
        if (C == 19) {
            if (int32_t(FieldInCode.size()) < MaxFieldLevels) FieldInCode.push_back(true);
            else ++DroppedFieldLevels;
            return true;
        }
        if (C == 20) {
            if (DroppedFieldLevels == 0 && !FieldInCode.empty()) FieldInCode.back() = false;
            return true;
        }
        if (C == 21) {
            if (DroppedFieldLevels > 0) --DroppedFieldLevels;
            else if (!FieldInCode.empty()) FieldInCode.pop_back();
            return true;
        }
        return false;
    }

    // The control characters below 32 that both text forms share.
    void Control(uint32_t C) {
        switch (C) {
        case 7:   // cell and row ends: paragraphs until tables are read
        case 13: NewParagraph(); break;
        case 9: Special(tcTab); break;
        case 11: Special(tcLineBreak); break;
        case 12: Special(tcPageBreak); break;
        case 14: Special(tcColumnBreak); break;
        case 30: Special(tcNoBreakHyphen); break;
        case 31: Special(tcSoftHyphen); break;
        default: break;  // objects and other marks are not read yet
        }
    }

    void ReadEightBit(uint64_t Start, uint64_t Count) {
        const auto* Bytes = reinterpret_cast<const uint8_t*>(Word.data()) + Start;
        uint64_t I = 0;
        while (I < Count) {
            const uint8_t B = Bytes[I];
            if (FieldMark(B) || InFieldCode() || B < 32) {
                if (B < 32 && B != 19 && B != 20 && B != 21 && !InFieldCode()) Control(B);
                ++I;
                continue;
            }
            if (B == 150 || B == 151 || B == 160) {
                Special(B == 150 ? tcEnDash : B == 151 ? tcEmDash : tcNoBreakSpace);
                ++I;
                continue;
            }
            uint64_t J = I + 1;
            while (J < Count && Bytes[J] >= 32 && Bytes[J] != 150 && Bytes[J] != 151 && Bytes[J] != 160) ++J;
            R.CurPar->Content.Append(Bytes + I, int32_t(J - I));
            R.CurPar->Text.Append(Bytes + I, int32_t(J - I));
            I = J;
        }
    }

    void ReadUtf16(uint64_t Start, uint64_t Count) {
        const int32_t CodePage = DefaultCodePage;
        for (uint64_t I = 0; I < Count; ++I) {
            const char16_t C = char16_t(Get16(Word, Start + 2 * I));
            if (FieldMark(C) || InFieldCode()) continue;
            if (C < 32 && C != 9) {
                Control(C);
                continue;
            }
            const uint8_t Code = UnicodeToSpecialCode(C);
            if (Code != 255) {
                Special(Code);
                continue;
            }
            const int Byte = C < 0x80 ? int(C) : CodePageHasChar(CodePage, C) ? WideCharToSingleByte(CodePage, C) : -1;
            if (Byte >= 32 && Byte != 150 && Byte != 151 && Byte != 160) {
                const uint8_t B = uint8_t(Byte);
                R.CurPar->Content.Append(&B, 1);
                R.CurPar->Text.Append(&B, 1);
            } else {
                AppendItem(icUnicodeChar, C, tcUnicode);
            }
        }
    }
};

// Everything the open routine has of the file: its buffer, then the rest block by block.
bool ReadAllBytes(TDocReader& R, std::string& Out) {
    for (;;) {
        Out.append(reinterpret_cast<const char*>(R.BufPos), size_t(R.BufEnd - R.BufPos));
        R.BufPos = R.BufEnd;
        if (R.AtEof) return true;
        if (!R.ReadNextBlock() || R.ReadFailed) return false;
    }
}

void ShowReaderInfo(const TDocReader& R, const std::string& Text) {
    if (!R.Flags.SuppressOpenError && !R.Flags.NoPrompts) ShowMessageBox(Text, mkInformation, mbsOK);
}

std::string ShownName(const TDocReader& R) {
    const std::string& Name = R.Options.FileName.empty() ? R.OpenedPath : R.Options.FileName;
    return std::filesystem::path(Name).filename().string();
}

} // namespace

TWordStorageKind ClassifyWordStorage(const TCompoundFile& Storage) {
    if (Storage.HasStream("EncryptedPackage")) return TWordStorageKind::EncryptedPackage;
    const uint32_t Entry = Storage.Find("WordDocument");
    if (Entry == TCompoundFile::NoEntry || Storage.Entries()[Entry].Type != TCompoundEntryType::Stream)
        return TWordStorageKind::None;
    try {
        const std::string Word = Storage.ReadStream(Entry);
        const uint16_t Ident = Get16(Word, 0);
        if ((Ident == WordIdent6 || Ident == WordIdent97) && Get16(Word, 2) > 100) return TWordStorageKind::WordBinary;
    } catch (const Exception&) {
    }
    return TWordStorageKind::None;
}

bool ReadWordBinary(TDocReader& R) {
    std::string Bytes;
    if (!ReadAllBytes(R, Bytes)) return false;
    try {
        const TCompoundFile Storage(std::move(Bytes));
        switch (ClassifyWordStorage(Storage)) {
        case TWordStorageKind::EncryptedPackage:
            ShowReaderInfo(R, FormatMessage("Document \"%s\" cannot be opened because it is encrypted.", ShownName(R)));
            return false;
        case TWordStorageKind::None: return false;
        case TWordStorageKind::WordBinary: break;
        }
        const std::string Word = Storage.ReadStream("WordDocument");
        const TFib Fib = ReadFib(Word);
        if (Fib.Encrypted) {
            ShowReaderInfo(R, FormatMessage("Document \"%s\" cannot be opened because Quenvale doesn't support "
                                            "MS Word encrypted documents.",
                                            ShownName(R)));
            return false;
        }
        std::vector<TPiece> Pieces;
        if (Fib.Word97 || Fib.Complex) {
            const std::string Table = Fib.Word97 ? Storage.ReadStream(Fib.WhichTable ? "1Table" : "0Table") : std::string();
            const std::string& Source = Fib.Word97 ? Table : Word;
            // The CLX is checked against its stream before anything is sized from it.
            if (uint64_t(Fib.FcClx) + Fib.LcbClx > Source.size()) throw Exception("The Word document is damaged.");
            Pieces = ReadPieceTable(Source.substr(Fib.FcClx, Fib.LcbClx), Fib.Word97);
        } else {
            // A Word 6 file saved in full: one 8-bit piece from fcMin.
            int64_t Length = 0;
            for (int K : {wsMain, wsFootnotes, wsHeaders, wsEndnotes}) Length += Fib.Ccp[K];
            if (Length > 0) Pieces.push_back(TPiece{0, Length, Fib.FcMin, true});
        }
        R.CurPar = R.Doc.Pars.back().get();
        TWordTextReader Text(R, Word);
        Text.ReadStory(Pieces, 0, Fib.Ccp[wsMain]);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace qv
