#include "files/WriteReader.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/TabManager.h"
#include "files/DocOpen.h"
#include "foundation/Constants.h"
#include "files/ReaderRoutines.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

const uint8_t WriteDefaultCharRecord[WriteCharRecordSize] = {0x01, 0x00, 0x18, 0x00, 0x00, 0x00};

// The runs of one kind of property page: where the next entry is read from and
// the record offset of the run in force.
struct TWriteRunCursor {
    int64_t Page = 0;            // page number being read
    int64_t LastPage = 0;        // first page after the pages of this kind
    int32_t Entry = 0;           // next entry of the page
    int64_t RunEnd = 0;          // file offset after the current run
    int32_t Record = -1;         // record offset of the current run (-1: none yet)
    bool Exhausted = false;
};

class TWriteReader {
public:
    explicit TWriteReader(TDocReader& Reader) : R(Reader), Doc(Reader.Doc) {}
    bool Run();

private:
    TDocReader& R;
    TDoc& Doc;
    std::vector<uint8_t> File;
    int64_t TextEnd = 0;
    std::vector<int32_t> Fonts;  // the file's font numbers to font-table indexes
    TWriteRunCursor CharRuns;
    TWriteRunCursor ParRuns;
    TCharFormat CharFormat{};
    TCharFormat AppliedFormat{};   // the character format the current paragraph's items give so far
    TParFormat ParFormat{};
    bool SpecialPar = false;     // the current paragraph run is a header, footer or picture
    bool PicturePar = false;
    TTabTable ReaderTabs;
    int64_t Pos = 0;

    bool ReadWholeFile();
    uint16_t Word(int64_t At) const {
        return At >= 0 && At + 2 <= int64_t(File.size()) ? uint16_t(File[size_t(At)] | (File[size_t(At) + 1] << 8)) : 0;
    }
    uint32_t Long(int64_t At) const { return uint32_t(Word(At)) | (uint32_t(Word(At + 2)) << 16); }
    bool PageInFile(int64_t Page) const { return Page >= 0 && (Page + 1) * WritePageSize <= int64_t(File.size()); }

    void ReadWriteFontTable();
    // Reads the next run entry; false when there is none (the run then lasts to
    // the end of the text). Record: the record's offset from page offset 4, or
    // 0xFFFF; Bytes: the record overlaid on Default, at most Size bytes.
    bool NextRunEntry(TWriteRunCursor& Cursor, int32_t& Record, uint8_t* Bytes, const uint8_t* Default, int32_t Size);
    void NextParagraphRun();
    void NextCharacterRun();
    void ApplyCharacterRuns();
    bool ReadWritePicture();
    void NewParagraph();
    void SkipSpecialParagraphs();
    void ReadWriteText();
    void AppendItem(uint8_t Code, int32_t Value, uint8_t TextCode);
};

bool TWriteReader::ReadWholeFile() {
    // What the open routine has buffered, then the rest of the file block by block.
    for (;;) {
        File.insert(File.end(), R.BufPos, R.BufEnd);
        R.BufPos = R.BufEnd;
        if (R.AtEof) break;
        if (!R.ReadNextBlock() || R.ReadFailed) return false;
    }
    return true;
}

void TWriteReader::ReadWriteFontTable() {
    const int64_t FontPage = Word(28);
    const int64_t PageCount = Word(96);
    if (FontPage >= PageCount || !PageInFile(FontPage)) return;
    int64_t At = FontPage * WritePageSize;
    const int32_t Count = Word(At);
    At += 2;
    while (int32_t(Fonts.size()) < Count) {
        if (At + 2 > int64_t(File.size())) throw Exception("The font table runs past the end of the file.");
        const uint16_t Length = Word(At);
        if (Length == 0) break;
        if (Length == 0xFFFF) {
            // The table goes on at the start of the next page.
            At = (At / WritePageSize + 1) * WritePageSize;
            if (!PageInFile(At / WritePageSize)) break;
            continue;
        }
        const int64_t Start = At + 2;
        const int64_t End = Start + Length;
        if (Length < 1 || End > int64_t(File.size())) throw Exception("A font table entry runs past the end of the file.");
        std::string Name;
        for (int64_t I = Start + 1; I < End && File[size_t(I)] != 0 && Name.size() < 33; ++I) Name += char(File[size_t(I)]);
        int32_t Font = DefaultCharFormat[csFont];
        if (FontManagerExists() && !Name.empty()) {
            Font = FontManager().IndexOfFontName(Name);
            if (Font < 0) Font = FontManager().FindOrAddFont(Name, DefaultCharset, false);
            if (Font < 0) Font = DefaultCharFormat[csFont];
        }
        Fonts.push_back(Font);
        At = End;
    }
}

bool TWriteReader::NextRunEntry(TWriteRunCursor& C, int32_t& Record, uint8_t* Bytes, const uint8_t* Default, int32_t Size) {
    while (!C.Exhausted) {
        if (C.Page >= C.LastPage || !PageInFile(C.Page)) {
            C.Exhausted = true;
            break;
        }
        const int64_t Base = C.Page * WritePageSize;
        const int32_t Count = std::min<int32_t>(File[size_t(Base + WritePageSize - 1)], (WritePageSize - 5) / 6);
        if (C.Entry >= Count) {
            ++C.Page;
            C.Entry = 0;
            continue;
        }
        const int64_t Entry = Base + 4 + 6 * C.Entry++;
        const int64_t End = Long(Entry);
        // Runs only move forward; an entry that goes back ends the runs of this kind.
        if (End <= C.RunEnd) {
            C.Exhausted = true;
            break;
        }
        C.RunEnd = End;
        Record = Word(Entry + 4);
        std::memcpy(Bytes, Default, size_t(Size));
        if (Record != 0xFFFF) {
            const int64_t At = Base + 4 + Record;
            if (At < Base + WritePageSize) {
                const int32_t Length = File[size_t(At)];
                // The overlay stays inside its record and its page.
                const int32_t Usable =
                    std::min<int32_t>({Length, Size, int32_t(Base + WritePageSize - (At + 1))});
                if (Usable > 0) std::memcpy(Bytes, &File[size_t(At + 1)], size_t(Usable));
            }
        }
        return true;
    }
    C.RunEnd = std::max(C.RunEnd, TextEnd);
    return false;
}

void TWriteReader::NextParagraphRun() {
    int32_t Record = -1;
    uint8_t P[WriteParRecordSize] = {0x3D, 0x00, 0x1E, 0x00};
    uint8_t Default[WriteParRecordSize] = {0x3D, 0x00, 0x1E, 0x00};
    Default[10] = 0xF0;
    if (!NextRunEntry(ParRuns, Record, P, Default, WriteParRecordSize)) return;
    // Record offsets count from their own page: an equal offset on another page
    // is another record, so every run is taken as it stands.
    ParRuns.Record = Record;
    ParFormat = R.DefaultParFormat;
    SpecialPar = PicturePar = false;
    if (Record == 0xFFFF) return;
    const auto Field = [&](int At) { return int32_t(int16_t(P[At] | (P[At + 1] << 8))); };
    SetParFormatField(ParFormat, paAlignment, P[1] & 3);
    SetParFormatField(ParFormat, paRightIndent, Field(4));
    SetParFormatField(ParFormat, paLeftIndent, Field(6));
    SetParFormatField(ParFormat, paFirstIndent, Field(8));
    if (Field(10) > 0) SetParFormatField(ParFormat, paLineSpacing, Field(10));
    SpecialPar = (P[16] & 0x06) != 0 || (P[16] & 0x10) != 0;
    PicturePar = (P[16] & 0x10) != 0;
    ReaderTabs.Stops.clear();
    for (int32_t I = 0; I < WriteMaxTabStops; ++I) {
        const int At = 22 + 4 * I;
        const int32_t Position = int32_t(uint16_t(P[At] | (P[At + 1] << 8)));
        if (Position == 0) break;
        TabListAddStop(ReaderTabs, PackTabStop(Position, (P[At + 2] & 7) != 0 ? tkDecimal : tkLeft, tlNone));
    }
    if (!ReaderTabs.Stops.empty()) {
        TabListSort(ReaderTabs);
        SetParFormatField(ParFormat, paTabs, TabManager().InternTabList(ReaderTabs));
    }
}

void TWriteReader::NextCharacterRun() {
    int32_t Record = -1;
    uint8_t C[WriteCharRecordSize];
    if (!NextRunEntry(CharRuns, Record, C, WriteDefaultCharRecord, WriteCharRecordSize)) return;
    CharRuns.Record = Record;
    // A run without a record has the default record: the file's first font at 12 points.
    CharFormat = DefaultCharFormat;
    const int32_t Number = (C[1] >> 2) | ((C[4] & 7) << 6);
    if (Number < int32_t(Fonts.size())) CharFormat[csFont] = Fonts[size_t(Number)];
    CharFormat[csSize] = C[2];
    CharFormat[csBold] = C[1] & 1;
    CharFormat[csItalic] = (C[1] >> 1) & 1;
    CharFormat[csUnderline] = C[3] & 1;
    const int8_t Vertical = int8_t(C[5]);
    CharFormat[csScript] = Vertical > 0 ? 1 : Vertical < 0 ? 2 : 0;
}

void TWriteReader::ApplyCharacterRuns() {
    // Every slot that differs from what the paragraph's items give so far: a run
    // back to plain text sets bold, size and script back, not only the slots
    // that differ from the default.
    for (int Slot = icLastCharFormat; Slot >= 0; --Slot)
        if (CharFormat[Slot] != AppliedFormat[Slot]) AppendContentItem(R.CurPar->Content, uint8_t(Slot), CharFormat[Slot]);
    AppliedFormat = CharFormat;
}

void TWriteReader::AppendItem(uint8_t Code, int32_t Value, uint8_t TextCode) {
    AppendContentItem(R.CurPar->Content, Code, Value);
    R.CurPar->Text.AppendByte(TextCode);
}

bool TWriteReader::ReadWritePicture() {
    const int64_t At = Pos;
    if (At + 40 > TextEnd) return false;
    const uint16_t Mode = Word(At);
    if (Mode == 0xE3 || Mode == 0xE4) return false;
    const int64_t Size = Long(At + 32);
    if (Size <= 0 || At + 40 + Size > TextEnd || Size > INT32_MAX) return false;
    const int32_t GoalWidth = int16_t(Word(At + 10));
    const int32_t GoalHeight = int16_t(Word(At + 12));
    if (GoalWidth <= 0 || GoalHeight <= 0) return false;
    auto Shape = std::make_unique<TShape>(&Doc);
    TShapeProps& Props = Shape->Props;
    Props.GoalWidth = GoalWidth;
    Props.GoalHeight = GoalHeight;
    Props.ScaleX = Word(At + 36) / 10;
    Props.ScaleY = Word(At + 38) / 10;
    if (Props.ScaleX <= 0) Props.ScaleX = 100;
    if (Props.ScaleY <= 0) Props.ScaleY = 100;
    TDocGraphic& Picture = *Shape->Picture;
    Picture.MappingMode = Mode & 0xF;
    Picture.SourceWidth = int16_t(Word(At + 2));
    Picture.SourceHeight = int16_t(Word(At + 4));
    Picture.StoreData({}, &File[size_t(At + 40)], int32_t(Size));
    Picture.Kind = pkMetafile;
    Picture.FromWindowsMetafile = true;
    TShape* Added = Doc.AddShape(std::move(Shape));
    AppendItem(icShape, Added->Ref(), tcObject);
    return true;
}

void TWriteReader::NewParagraph() {
    AppendItem(icSpecialChar, tcParMark, tcParMark);
    R.CurPar->ParFormat = ParFormat;
    auto Next = std::make_unique<TPar>(&Doc);
    Next->Index = Doc.ParCount();
    Next->ParFormat = R.DefaultParFormat;
    R.CurPar = Next.get();
    Doc.Pars.push_back(std::move(Next));
    AppliedFormat = DefaultCharFormat;
}

void TWriteReader::SkipSpecialParagraphs() {
    // At most one step per run entry, so a file whose runs do not advance ends here.
    while (SpecialPar && Pos < TextEnd) {
        // A picture keeps the paragraph of its own that it had in the file.
        if (PicturePar && ReadWritePicture()) NewParagraph();
        const int64_t Before = ParRuns.RunEnd;
        Pos = std::clamp<int64_t>(ParRuns.RunEnd, Pos, TextEnd);
        while (CharRuns.RunEnd <= Pos && !CharRuns.Exhausted) NextCharacterRun();
        NextParagraphRun();
        if (ParRuns.RunEnd == Before) {
            // No further runs: the rest of the text is of the same special kind.
            Pos = TextEnd;
            break;
        }
    }
}

void TWriteReader::ReadWriteText() {
    Pos = WritePageSize;
    NextParagraphRun();
    NextCharacterRun();
    R.CurPar = Doc.Pars.back().get();
    SkipSpecialParagraphs();
    ApplyCharacterRuns();
    while (Pos < TextEnd) {
        const uint8_t B = File[size_t(Pos)];
        if (B == 9) {
            AppendItem(icSpecialChar, tcTab, tcTab);
            ++Pos;
        } else if (B == 12) {
            AppendItem(icSpecialChar, tcPageBreak, tcPageBreak);
            ++Pos;
        } else if (B == 13) {
            NewParagraph();
            Pos += 2;
            if (ParRuns.RunEnd < TextEnd && Pos >= ParRuns.RunEnd) NextParagraphRun();
            SkipSpecialParagraphs();
            ApplyCharacterRuns();
        } else if (B >= 32 && ForeignCharToSpecialCode[B] != 0) {
            AppendItem(icSpecialChar, ForeignCharToSpecialCode[B], ForeignCharToSpecialCode[B]);
            ++Pos;
        } else if (B >= 32) {
            const int64_t Limit = std::min(CharRuns.RunEnd > Pos ? CharRuns.RunEnd : TextEnd, TextEnd);
            const int32_t Run = std::max(1, OrdinaryByteRunLength(&File[size_t(Pos)], int32_t(std::min<int64_t>(Limit - Pos, INT32_MAX))));
            R.CurPar->Content.Append(&File[size_t(Pos)], Run);
            R.CurPar->Text.Append(&File[size_t(Pos)], Run);
            Pos += Run;
        } else {
            ++Pos;
        }
        bool Loaded = false;
        while (Pos >= CharRuns.RunEnd && Pos < TextEnd && !CharRuns.Exhausted) {
            NextCharacterRun();
            Loaded = true;
        }
        if (Loaded) ApplyCharacterRuns();   // items only for the slots that changed
    }
    R.CurPar->ParFormat = ParFormat;
}

bool TWriteReader::Run() {
    if (!ReadWholeFile()) return false;
    if (File.size() < size_t(WritePageSize)) return false;
    TextEnd = std::clamp<int64_t>(Long(14), WritePageSize, int64_t(File.size()));
    CharRuns.Page = (TextEnd + WritePageSize - 1) / WritePageSize;
    ParRuns.Page = Word(18);
    // Character pages end where the paragraph pages start; paragraph pages at the
    // next table the header names (the file's last page when none does).
    CharRuns.LastPage = ParRuns.Page > CharRuns.Page ? ParRuns.Page : int64_t(File.size()) / WritePageSize;
    ParRuns.LastPage = int64_t(File.size()) / WritePageSize;
    for (int At = 20; At <= 28; At += 2)
        if (Word(At) > ParRuns.Page) ParRuns.LastPage = std::min<int64_t>(ParRuns.LastPage, Word(At));
    CharRuns.RunEnd = ParRuns.RunEnd = WritePageSize;
    CharFormat = AppliedFormat = DefaultCharFormat;
    ParFormat = R.DefaultParFormat;
    ReadWriteFontTable();
    TPar& First = *Doc.Pars.back();
    First.Content.Clear();
    First.Text.Clear();
    ReadWriteText();
    return true;
}

} // namespace

bool ReadWrite(TDocReader& Reader) {
    if (Reader.Flags.SkipReading) return true;
    TWriteReader Write(Reader);
    return Write.Run();
}

} // namespace qv
